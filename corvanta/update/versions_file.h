// The versions file the update server publishes: text whose first
// comma-separated field is the newest release's version. The text comes from
// the network, so it is read strictly: a version is digits and dots with an
// optional release-candidate part ("1.5.2", "2.0rc3", "1.2.rc1") and short,
// and anything else is no version at all rather than something to show.
#pragma once

#include <QByteArray>
#include <QString>

namespace VersionsFile {

// Larger answers are refused before they are read further.
constexpr qint64 maxBytes = 4096;
constexpr int maxVersionLength = 32;

bool isVersionText(const QString& text);

// The offered version, or an empty text when the file carries none that
// passes isVersionText. `empty` tells a file with no version at all (the
// server has nothing to offer) from one whose version is malformed.
QString offeredVersion(const QByteArray& file, bool* empty = nullptr);

} // namespace VersionsFile
