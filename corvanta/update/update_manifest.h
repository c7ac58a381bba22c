// The signed manifest beside an installer package on the update server. It
// ties the package's bytes to the version they install, so a package can
// neither be swapped for other bytes nor replayed as an update once a newer
// version is installed. Lines of key=value, each key exactly once:
//
//   package=Corvanta.msi
//   version=1.6.0
//   size=48213504
//   sha256=<64 lower-case hex digits>
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct UpdateManifest {
    QString package;
    QString version;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes

    static constexpr qint64 maxBytes = 1024;
    // No installer of ours comes near this; the cap bounds what a hostile
    // manifest can make the program download.
    static constexpr qint64 maxPackageBytes = qint64(512) * 1024 * 1024;

    // Empty when the text is not exactly such a manifest.
    static std::optional<UpdateManifest> parse(const QByteArray& text);
};
