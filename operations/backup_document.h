// The settings backup file, as the tool's "backup" and the window's Restore
// settings write it and the tool's "restore" reads it back: a JSON document
// of every setting the pages use, secrets masked. The reader takes any bytes
// a user may hand it and either returns the settings or says why the file is
// no backup.
#pragma once

#include "prepared.h"

#include <veracomms/veracomms.h>

#include <QByteArray>
#include <QString>

#include <string>

constexpr const char* BackupKind = "corvanta-cli settings backup";
constexpr int BackupVersion = 1;

struct BackupDocument {
    std::string model; // of the printer it was taken from; empty when the file does not say
    std::string serial;
    Kestrum::KeyValStore settings;
};

// The file's text for `settings` as read from a printer, stamped now.
QByteArray backupText(const Kestrum::KeyValStore& settings);

// `path` only names the file in the refusal.
Prepared<BackupDocument> parseBackup(const QByteArray& bytes, const QString& path);
