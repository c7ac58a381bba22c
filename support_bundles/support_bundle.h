// The support bundle: one ZIP file a technician saves and sends support by
// their own means, from which support sees the printer the technician saw
// (printersim --from-bundle starts a simulated one from it).
//
// Files in the bundle:
//   manifest.json         what is inside (each file with its size and CRC-32),
//                         when, which program, library, Qt and system; the
//                         schema name and version
//   README.txt            what the bundle holds and what masking cannot promise
//   printer.json          the printer's identity and status with its error record
//   settings-backup.json  the settings backup (backup_document.h), secrets masked
//   report.zip            the printer's own report, secret settings masked
//   doctor.json           the doctor's findings for the printer (when given)
//   activity-log.txt      the window's activity log (the window only)
//   recording.jsonl       the session recording in progress (when given)
//
// Writing takes texts the caller made (procedures/support_bundle_collect.h
// makes them from a printer); reading refuses, with a sentence, any archive
// zip_reader.h refuses and any manifest that is not this schema's, does not
// match the files or lists a file it does not hold.
#pragma once

#include "zip_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

constexpr const char* SupportBundleSchema = "corvanta support bundle";
constexpr int SupportBundleVersion = 1;

namespace BundleFile {
constexpr const char* Manifest = "manifest.json";
constexpr const char* Readme = "README.txt";
constexpr const char* Printer = "printer.json";
constexpr const char* SettingsBackup = "settings-backup.json";
constexpr const char* Report = "report.zip";
constexpr const char* Doctor = "doctor.json";
constexpr const char* ActivityLog = "activity-log.txt";
constexpr const char* Recording = "recording.jsonl";
} // namespace BundleFile

// A recording larger than this is left out (and the manifest says so): a
// bundle has to fit in a mail.
constexpr qint64 MaxRecordingBytes = 32 * 1024 * 1024;

struct SupportBundleContents {
    QString program; // "corvanta-cli 1.0.0"
    QString libraryVersion;
    QDateTime created; // UTC
    QByteArray printer; // printer.json
    QByteArray settingsBackup; // settings-backup.json
    QByteArray report; // report.zip; empty when left out
    QByteArray doctor; // doctor.json; empty when the front end has none
    QByteArray activityLog; // activity-log.txt; empty for none
    // The file a recording in progress is written to; read as it stands now.
    // Empty for none.
    QString recordingFile;
    // A file left out and why ("report.zip": "the printer's report is damaged: ..."),
    // listed in the manifest so support knows it was not forgotten.
    std::vector<std::pair<QString, QString>> leftOut;
};

struct BundleEntry {
    QString name;
    qint64 size = 0;
    quint32 crc = 0;
};

struct WrittenBundle {
    QByteArray archive;
    std::vector<BundleEntry> entries; // every file but the manifest, in archive order
    std::vector<std::pair<QString, QString>> leftOut; // the caller's and the writer's own
    QString problem; // empty on success
    bool ok() const { return problem.isEmpty(); }
};

WrittenBundle writeSupportBundle(const SupportBundleContents& contents);

// The manifest's "files" ({"name", "size", "crc32"}) and "left-out" ({"name",
// "reason"}) lists; the tool's --json document gives the same.
QJsonArray bundleFilesJson(const std::vector<BundleEntry>& entries);
QJsonArray leftOutJson(const std::vector<std::pair<QString, QString>>& leftOut);

// The limits a bundle is read with: a few files, the largest a recording.
ZipLimits supportBundleLimits();
// A bundle file larger than this is refused before it is read.
constexpr qint64 MaxSupportBundleBytes = 96 * 1024 * 1024;

struct ReadBundle {
    QString refusal; // empty when read
    QJsonObject manifest;
    ZipContents files; // the manifest included
    bool ok() const { return refusal.isEmpty(); }
    // A file's bytes; empty when the bundle does not hold it.
    QByteArray file(const QString& name) const;
    bool holds(const QString& name) const { return files.find(name) != nullptr; }
};

ReadBundle readSupportBundle(const QByteArray& archive);
