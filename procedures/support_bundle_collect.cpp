/*
 * Builds the support archive in memory: a front end calls collectSupportBundle, which reads the
 * settings, fetches the printer's report, hands everything to writeSupportBundle and returns the
 * bytes. Settings come first because the serial, the identity and the error record are all taken
 * from that one read. Secret values are masked on the way in, by printerText for the identity and
 * by maskedReport for the report's text files. Two further helpers give front ends the file name
 * and the closing sentence.
 */
#include "support_bundle_collect.h"

#include "backup_document.h"
#include "key_set_catalogue.h"
#include "output_file.h"
#include "report.h"
#include "secret_values.h"
#include "settings_backup.h"
#include "zip_writer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("SupportBundle", source);
}

QString fromStd(const std::string& value)
{
    return QString::fromUtf8(value.data(), int(value.size()));
}

// An empty record becomes JSON null, so "printer-error" is present in the output even when the
// printer holds no error.
QJsonValue recordJson(const ErrorRecord& record)
{
    if (record.isEmpty())
        return QJsonValue();
    return QJsonObject { { "text", record.text }, { "code", record.code }, { "brief", record.brief },
        { "detail", record.detail }, { "retry-allowed", record.retryAllowed },
        { "cancel-allowed", record.cancelAllowed } };
}

// The identity as the Identity and Software pages show it, and the status.
QByteArray printerText(const Kestrum::KeyValStore& settings, const ErrorRecord& record)
{
    KeySets keySets;
    initialiseKeySets(keySets);
    QJsonObject identity;
    // The two sets supply only key names; the values come from the settings read. A key the
    // printer did not report is left out, and one found in both sets is written twice with the
    // same value, so it appears once.
    for (const Kestrum::KeyValStore* set : { &keySets.identityMap, &keySets.softwareMap })
        for (const auto& entry : *set) {
            const auto found = settings.find(entry.first);
            if (found != settings.end())
                identity.insert(fromStd(found->first), fromStd(maskSecretValue(found->first, found->second)));
        }
    const QJsonObject printer { { "identity", identity },
        { "status", QJsonObject { { "printer-error", recordJson(record) } } } };
    return QJsonDocument(printer).toJson(QJsonDocument::Indented);
}

// Splits and joins on '\n' alone, so the number of lines and a final newline survive. Lines that
// are not KEY=VALUE, or whose key is not secret, pass through byte for byte.
QByteArray maskedLines(const QByteArray& data)
{
    QList<QByteArray> lines = data.split('\n');
    for (QByteArray& line : lines) {
        // The first '=' divides the line: "a=b=c" has key "a" and value "b=c". No '=' gives -1 and
        // a line starting with '=' gives 0; neither has a key to look up.
        const int equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        // Trimmed for the lookup only: the masked line keeps its original text up to and including
        // the '='.
        const std::string key = line.left(equals).trimmed().toStdString();
        if (isSecretKey(key))
            line = line.left(equals + 1)
                + QByteArray::fromStdString(maskSecretValue(key, line.mid(equals + 1).toStdString()));
    }
    return lines.join('\n');
}

} // namespace

// On failure `problem` is written without a null test, so callers must pass a string. It is left
// untouched on success.
QByteArray maskedReport(const std::vector<std::uint8_t>& report, QString* problem)
{
    const ZipContents contents
        = readZip(QByteArray(reinterpret_cast<const char*>(report.data()), int(report.size())));
    if (!contents.ok()) {
        *problem = text("the printer's report could not be read (%1), so its secrets could not be masked")
                       .arg(contents.refusal);
        return {};
    }
    ZipWriter writer;
    // Files keep their names and order; those not ending in ".txt" are copied unchanged.
    for (const ZipFile& file : contents.files) {
        const QByteArray data
            = file.name.endsWith(QLatin1String(".txt")) ? maskedLines(file.data) : file.data;
        writer.addFile(
            file.name.toStdString(), std::vector<std::uint8_t>(data.constBegin(), data.constEnd()));
    }
    const std::vector<std::uint8_t> archive = writer.finish();
    return QByteArray(reinterpret_cast<const char*>(archive.data()), int(archive.size()));
}

QString supportBundleFileName(const QString& serial, const QDateTime& when)
{
    const QString part = fileNamePartFromPrinterText(serial);
    const QString time = when.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Giving both values to one arg() call fills the places in a single pass, so a "%2" inside the
    // serial part would not be taken for the time's place.
    return part.isEmpty() ? QStringLiteral("support-bundle-%1.zip").arg(time)
                          : QStringLiteral("support-bundle-%1-%2.zip").arg(part, time);
}

QString supportBundleSavedSentence(const QString& path, qint64 bytes)
{
    return text("Saved the support bundle to %1 (%2 bytes). Nothing was sent: pass the file on yourself.")
        .arg(path)
        .arg(bytes);
}

SupportBundleResult collectSupportBundle(
    Kestrum::Printer& printer, ProcedureSink& sink, const SupportBundleRequest& request)
{
    SupportBundleResult result;
    sink.activity(text("Reading the printer's settings..."));
    const BackupResult backup = readSettingsBackup(printer);
    if (!backup.succeeded()) {
        // Copies only the ProcedureResult part: ending, sentence and record explain the failure,
        // while bundle and entries stay empty.
        static_cast<ProcedureResult&>(result) = backup;
        return result;
    }
    const auto serial = backup.settings.find("id-printer-serial");
    // A missing serial becomes an empty string, and supportBundleFileName leaves an empty part out
    // of the name.
    result.serial = serial == backup.settings.end() ? QString() : fromStd(serial->second);

    SupportBundleContents contents;
    contents.program = request.program;
    contents.libraryVersion = QString::fromLatin1(Kestrum::libraryVersion());
    contents.created = QDateTime::currentDateTimeUtc();
    contents.printer = printerText(backup.settings, backup.record);
    contents.settingsBackup = backupText(backup.settings);
    contents.doctor = request.doctor;
    contents.activityLog = request.activityLog;
    contents.recordingFile = request.recordingFile;
    contents.leftOut = request.leftOut;

    sink.activity(text("Fetching the printer's report..."));
    const ReportResult report = fetchReport(printer, sink);
    // A failed exchange ends the whole collection. A report that fails although the exchange
    // worked does not: the bundle goes on without it and says why.
    if (!report.commsOk()) {
        static_cast<ProcedureResult&>(result) = report;
        return result;
    }
    QString reportProblem;
    if (report.succeeded())
        contents.report = maskedReport(report.report, &reportProblem);
    else
        reportProblem = report.sentence;
    // Reached with the printer's sentence or with maskedReport's reason. Testing the masked bytes
    // covers both, and an unmasked report is never put in its place.
    if (contents.report.isEmpty())
        contents.leftOut.emplace_back(QString::fromLatin1(BundleFile::Report), reportProblem);

    const WrittenBundle written = writeSupportBundle(contents);
    if (!written.ok()) {
        result.ending = ProcedureResult::Ending::NotSent;
        result.sentence = written.problem;
        return result;
    }
    result.bundle = written.archive;
    result.entries = written.entries;
    result.leftOut = written.leftOut;
    // The record from the settings read is kept although the ending is Done, so a caller can still
    // see an error the printer holds.
    result.record = backup.record;
    result.ending = ProcedureResult::Ending::Done;
    // The file count is one more than the entries: 5 entries read as "6 files". Only the first
    // item left out is named here; result.leftOut carries the full list.
    result.sentence = written.leftOut.empty()
        ? text("Collected the support bundle (%1 files, %2 bytes).")
              .arg(qulonglong(written.entries.size() + 1))
              .arg(qulonglong(written.archive.size()))
        : text("Collected the support bundle (%1 files, %2 bytes); left out: %3.")
              .arg(qulonglong(written.entries.size() + 1))
              .arg(qulonglong(written.archive.size()))
              .arg(written.leftOut.front().first + QStringLiteral(" (") + written.leftOut.front().second
                  + QLatin1Char(')'));
    return result;
}
