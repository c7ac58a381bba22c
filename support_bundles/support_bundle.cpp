/*
 * Packs a snapshot of one printer into a ZIP with a readme and a manifest, and reads such a ZIP
 * back, refusing it whole when the two disagree. Writing gathers the parts that are not empty,
 * notes their sizes and CRCs, makes the readme from that list, then the manifest, and zips last.
 * Reading goes from the archive's size to unpacking within limits, then to the manifest's schema
 * and version, and last compares manifest and files both ways. Both directions share crcText and
 * the BundleFile names, so a change there affects bundles already written.
 */
#include "support_bundle.h"

#include "zip_crc.h"
#include "zip_writer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSysInfo>


namespace {

// The context is part of the lookup: translations filed under another name than SupportBundle are
// not found.
QString tr(const char* text)
{
    return QCoreApplication::translate("SupportBundle", text);
}

QString crcText(quint32 crc)
{
    // Eight lower-case digits, padded with zeros: 0xABCD becomes "0000abcd". The reader compares
    // this text, not the number, so width and case are part of the format.
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

quint32 crcOf(const QByteArray& data)
{
    return zipCrc32(data.constData(), std::size_t(data.size()));
}

// What the bundle holds and what it cannot promise, for whoever opens it first.
QByteArray readmeText(
    const std::vector<BundleEntry>& entries, const std::vector<std::pair<QString, QString>>& leftOut)
{
    // The first list is fixed text naming what a bundle may hold; what this one holds is added
    // from entries, which at this point include neither the readme nor the manifest.
    QString text = tr("Support bundle\n"
                      "==============\n"
                      "\n"
                      "A snapshot of one printer as the service program saw it, saved by the\n"
                      "person who ran it and sent on by them. Nothing in it was sent anywhere\n"
                      "by the program. \"printersim --from-bundle FILE\" starts a simulated\n"
                      "printer with this printer's identity, settings, counters and error.\n"
                      "\n"
                      "Files:\n"
                      "  manifest.json         what is inside, each file's size and CRC-32, when,\n"
                      "                        and the program, library, Qt and system versions\n"
                      "  printer.json          the printer's identity and its error record\n"
                      "  settings-backup.json  every setting the program's pages use\n"
                      "  report.zip            the printer's own diagnostic report\n"
                      "  doctor.json           the doctor's findings on the way to the printer\n"
                      "  activity-log.txt      the window's activity log\n"
                      "  recording.jsonl       the session recording that was running\n"
                      "Files not listed in manifest.json were not part of this bundle.\n");
    text += tr("\nThis bundle holds:\n");
    // Both values go into one arg() call, which replaces them in a single pass; chained calls
    // would take a "%2" inside a name for a placeholder.
    for (const BundleEntry& entry : entries)
        text += QStringLiteral("  %1 (%2 bytes)\n").arg(entry.name, QString::number(entry.size));
    if (!leftOut.empty()) {
        text += tr("\nLeft out:\n");
        for (const auto& [name, reason] : leftOut)
            text += QStringLiteral("  %1: %2\n").arg(name, reason);
    }
    text += tr("\n"
               "What masking cannot promise\n"
               "---------------------------\n"
               "Settings known to hold a secret (the WiFi password, and any setting whose\n"
               "name says password, passphrase, secret or psk) are saved as ******** in\n"
               "the settings backup and in the printer's report. Masking goes by the\n"
               "name of a setting, so it cannot hide:\n"
               "  - a secret typed into a field that is not known to be secret (a network\n"
               "    name, a dealer code, a host name);\n"
               "  - free text in the printer's report or its error record;\n"
               "  - whatever the activity log or the session recording quote of what was\n"
               "    typed or shown.\n"
               "The bundle also names the printer's serials and network addresses. Read\n"
               "it before sending it, and send it only to whom you mean to.\n");
    return text.toUtf8();
}

} // namespace

ZipLimits supportBundleLimits()
{
    ZipLimits limits;
    // The writer below makes at most eight files: six parts, the readme and the manifest.
    limits.maxFiles = 16;
    limits.maxFileSize = MaxRecordingBytes;
    // Leaves room for one recording of the largest size and as much again for the rest.
    limits.maxTotalSize = 2 * MaxRecordingBytes;
    return limits;
}

QJsonArray bundleFilesJson(const std::vector<BundleEntry>& entries)
{
    QJsonArray listed;
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
    for (const BundleEntry& entry : entries)
        listed.append(QJsonObject {
            { "name", entry.name }, { "size", double(entry.size) }, { "crc32", crcText(entry.crc) } });
    return listed;
}

QJsonArray leftOutJson(const std::vector<std::pair<QString, QString>>& leftOut)
{
    QJsonArray listed;
    for (const auto& [name, reason] : leftOut)
        listed.append(QJsonObject { { "name", name }, { "reason", reason } });
    return listed;
}

WrittenBundle writeSupportBundle(const SupportBundleContents& contents)
{
    WrittenBundle written;
    written.leftOut = contents.leftOut;
    std::vector<std::pair<QString, QByteArray>> files;
    // Empty data adds no file and no reason; reasons come from contents.leftOut or from the checks
    // on the recording below.
    const auto add = [&files](const char* name, const QByteArray& data) {
        if (!data.isEmpty())
            files.emplace_back(QString::fromLatin1(name), data);
    };
    add(BundleFile::Printer, contents.printer);
    add(BundleFile::SettingsBackup, contents.settingsBackup);
    add(BundleFile::Report, contents.report);
    add(BundleFile::Doctor, contents.doctor);
    add(BundleFile::ActivityLog, contents.activityLog);
    // The order of the tests matters: the path must be a regular file before it is opened,
    // errorString() tells something only once opening has failed, and the size is asked of the
    // opened file.
    if (!contents.recordingFile.isEmpty()) {
        // The recording is still being written: what it holds now is taken.
        QFile recording(contents.recordingFile);
        // Never read from a pipe or device: that would take what another reader waits for, or block.
        const QString reason = !QFileInfo(contents.recordingFile).isFile()
            ? tr("the recording goes to %1, which is not a file.").arg(contents.recordingFile)
            : !recording.open(QIODevice::ReadOnly)
            ? tr("the recording %1 could not be read: %2.")
                  .arg(contents.recordingFile, recording.errorString())
            : recording.size() > MaxRecordingBytes
            ? tr("the recording is larger than %1 MiB.").arg(MaxRecordingBytes / (1024 * 1024))
            : QString();
        // The recording can grow after its size was checked, so the data is cut to the limit here
        // as well.
        if (reason.isEmpty())
            add(BundleFile::Recording, recording.read(MaxRecordingBytes + 1).left(int(MaxRecordingBytes)));
        else
            written.leftOut.emplace_back(QString::fromLatin1(BundleFile::Recording), reason);
    }

    for (const auto& [name, data] : files)
        written.entries.push_back({ name, qint64(data.size()), crcOf(data) });
    // The readme cannot state its own size or CRC, so it is made from the other entries first and
    // then put at the front of both lists. The manifest, made after it, can therefore list the
    // readme, but not itself.
    const QByteArray readme = readmeText(written.entries, written.leftOut);
    written.entries.insert(written.entries.begin(),
        BundleEntry { QString::fromLatin1(BundleFile::Readme), qint64(readme.size()), crcOf(readme) });
    files.insert(files.begin(), { QString::fromLatin1(BundleFile::Readme), readme });

    // One moment serves both the manifest and the ZIP writer, so the two cannot differ.
    const QDateTime created = contents.created.isValid() ? contents.created : QDateTime::currentDateTimeUtc();
    const QJsonObject manifest {
        { "schema", SupportBundleSchema },
        { "version", SupportBundleVersion },
        { "created", created.toUTC().toString(Qt::ISODate) },
        { "program", contents.program },
        { "library", contents.libraryVersion },
        { "qt", QString::fromLatin1(qVersion()) },
        { "os", QSysInfo::prettyProductName() },
        { "kernel", QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() },
        { "cpu", QSysInfo::currentCpuArchitecture() },
        { "files", bundleFilesJson(written.entries) },
        { "left-out", leftOutJson(written.leftOut) },
    };

    ZipWriter writer(std::time_t(created.toSecsSinceEpoch()));
    const QByteArray manifestText = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
    bool fits = writer.addFile(BundleFile::Manifest, manifestText.toStdString());
    // Once a file does not fit, the && skips the remaining ones.
    for (const auto& [name, data] : files)
        fits = fits
            && writer.addFile(name.toStdString(),
                std::vector<std::uint8_t>(data.constBegin(), data.constEnd()),
                // The report is a ZIP already: deflating it again gains nothing.
                name == QLatin1String(BundleFile::Report) ? ZipWriter::Method::Stored
                                                          : ZipWriter::Method::Deflated);
    // The archive stays empty here, while entries and leftOut are already filled: callers must
    // look at problem first.
    if (!fits) {
        written.problem = tr("The bundle would be larger than a ZIP archive can hold.");
        return written;
    }
    const std::vector<std::uint8_t> archive = writer.finish();
    written.archive = QByteArray(reinterpret_cast<const char*>(archive.data()), int(archive.size()));
    return written;
}

QByteArray ReadBundle::file(const QString& name) const
{
    // A missing file and an empty one both give an empty array; files.find() tells them apart.
    const ZipFile* found = files.find(name);
    return found ? found->data : QByteArray();
}

ReadBundle readSupportBundle(const QByteArray& archive)
{
    ReadBundle bundle;
    // Clears what was read so far, so a refused bundle carries only its reason. The reason is
    // taken by value because it may come from bundle.files, as the ZIP refusal does, and would
    // otherwise be wiped before it is stored.
    const auto refuse = [&bundle](QString why) {
        bundle.files = {};
        bundle.manifest = {};
        bundle.refusal = std::move(why);
        return bundle;
    };
    if (archive.size() > MaxSupportBundleBytes)
        return refuse(tr("The file is larger than a support bundle can be (%1 MiB).")
                          .arg(MaxSupportBundleBytes / (1024 * 1024)));
    bundle.files = readZip(archive, supportBundleLimits());
    if (!bundle.files.ok())
        return refuse(bundle.files.refusal);
    const ZipFile* manifestFile = bundle.files.find(QString::fromLatin1(BundleFile::Manifest));
    if (!manifestFile)
        return refuse(tr("The archive holds no manifest.json: it is no support bundle."));
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(manifestFile->data, &parseError);
    // For a document that is no object this is just an empty object, so it can be taken before the
    // check.
    const QJsonObject manifest = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(
            tr("The bundle's manifest.json is not a JSON object: %1.").arg(parseError.errorString()));
    if (manifest.value("schema").toString() != QLatin1String(SupportBundleSchema))
        return refuse(tr("The manifest names the schema \"%1\", not \"%2\": the file is no support bundle.")
                          .arg(manifest.value("schema").toString(), QLatin1String(SupportBundleSchema)));
    // The version must be a JSON number: a string is refused even if its digits match, and is
    // shown in quotes to tell the two apart.
    const QJsonValue version = manifest.value("version");
    if (!version.isDouble() || version.toDouble() != SupportBundleVersion)
        return refuse(
            tr("The bundle is of schema version %1; this program reads version %2.")
                .arg(version.isDouble() ? QString::number(version.toDouble())
                                        : QStringLiteral("\"%1\"").arg(version.toVariant().toString()),
                    QString::number(SupportBundleVersion)));

    // The manifest and the archive must say the same: a file added, changed
    // or removed after the bundle was written is a damaged bundle.
    QSet<QString> listed { QString::fromLatin1(BundleFile::Manifest) };
    // The set starts with manifest.json, which has no entry of its own: a manifest that lists
    // itself is refused as a duplicate, and the last loop does not report it as unlisted. A
    // missing "files" array counts as empty, so the first other file is then refused there.
    for (const QJsonValue& value : manifest.value("files").toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value("name").toString();
        const ZipFile* file = bundle.files.find(name);
        if (!file)
            return refuse(tr("The manifest lists \"%1\", which the bundle does not hold.").arg(name));
        if (listed.contains(name))
            return refuse(tr("The manifest lists \"%1\" twice.").arg(name));
        listed.insert(name);
        // A size that is missing or no number becomes -1, which no file has, and a missing CRC
        // becomes empty text, which never equals eight digits. Both are thus refused without a
        // check of their own.
        if (entry.value("size").toDouble(-1) != double(file->data.size())
            || entry.value("crc32").toString() != crcText(file->crc))
            return refuse(tr("\"%1\" in the bundle is not the file its manifest describes (size or CRC-32 "
                             "differ).")
                              .arg(name));
    }
    for (const ZipFile& file : bundle.files.files)
        if (!listed.contains(file.name))
            return refuse(tr("The bundle holds \"%1\", which its manifest does not list.").arg(file.name));
    // Set only now, so that a manifest in the result has passed the checks above.
    bundle.manifest = manifest;
    return bundle;
}
