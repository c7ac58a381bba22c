// The settings backup file: what "backup" writes and "restore" reads. The
// reader takes any bytes a user may hand it and either returns the settings
// or throws UsageError saying why the file is no backup.
#pragma once

#include <veracomms/veracomms.h>

#include <QByteArray>

#include <string>

constexpr const char* BackupKind = "corvanta-cli settings backup";
constexpr int BackupVersion = 1;

// `path` only names the file in the messages.
Kestrum::KeyValStore parseBackup(const QByteArray& bytes, const std::string& path);
