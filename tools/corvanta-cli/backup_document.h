// The settings backup file: what "backup" writes and "restore" reads. The
// reader takes any bytes a user may hand it and either returns the settings
// or throws UsageError saying why the file is no backup.
#pragma once

#include <veracomms/veracomms.h>

#include <QByteArray>

#include <string>

constexpr const char* BackupKind = "corvanta-cli settings backup";
constexpr int BackupVersion = 1;

struct BackupDocument {
    std::string model; // of the printer it was taken from; empty when the file does not say
    std::string serial;
    Kestrum::KeyValStore settings;
};

// `path` only names the file in the messages.
BackupDocument parseBackup(const QByteArray& bytes, const std::string& path);
