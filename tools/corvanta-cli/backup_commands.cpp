// backup and restore: every setting the program's pages use, as a JSON document.
#include "backup_document.h"
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "setting_catalogue.h"
#include "setting_exchange.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::string outputPath(const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, { { "-o", true }, { "--output", true } });
    const std::string path = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (path.empty() || !arguments.positional.empty())
        throw UsageError("Name the output file with -o FILE (and nothing else).");
    return path;
}

// The backup's settings; throws UsageError when the file is no backup.
Kestrum::KeyValStore backupSettings(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    return parseBackup(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())), path);
}

} // namespace

int runBackup(CommandContext& context, const Words& words)
{
    const std::string path = outputPath(words);
    // Settings carry serials and network details: owner only, as a trace.
    SavedOutput file(path, FileAccess::OwnerOnly, context.output.json());
    std::string error;
    const Kestrum::KeyValStore settings = readSettings(context, pageSettingKeys(), error);
    const QJsonObject backup {
        { "kind", BackupKind },
        { "version", BackupVersion },
        { "created", QDateTime::currentDateTimeUtc().toString(Qt::ISODate) },
        { "model", jsonText(settings.at("id-model-name")) },
        { "serial", jsonText(settings.at("id-printer-serial")) },
        { "settings", settingsJson(settings) },
    };
    const QByteArray text = QJsonDocument(backup).toJson(QJsonDocument::Indented);
    file.commit(text.constData(), std::size_t(text.size()));
    if (file.isStandardOutput())
        return context.printerOutcome(error);
    if (context.output.json())
        context.output.document(
            QJsonObject { { "file", jsonText(path) }, { "settings", int(settings.size()) } });
    else
        context.output.line("Saved " + std::to_string(settings.size()) + " settings to " + path + ".");
    return context.printerOutcome(error);
}

int runRestore(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, {});
    if (arguments.positional.size() != 1)
        throw UsageError("Name one backup file.");
    const Kestrum::KeyValStore backup = backupSettings(arguments.positional.front());

    Kestrum::KeyValStore settings;
    QJsonArray skipped;
    for (const auto& [key, value] : backup) {
        if (isRestorable(key))
            settings.emplace(key, value);
        else
            skipped.append(jsonText(key));
    }
    if (settings.empty())
        throw UsageError("The backup holds no setting that can be written back.");
    std::string error;
    const std::vector<NotTaken> notTaken = writeSettings(context, settings, error);

    if (context.output.json()) {
        QJsonArray refused;
        for (const NotTaken& entry : notTaken)
            refused.append(QJsonObject { { "key", jsonText(entry.key) }, { "wanted", jsonText(entry.wanted) },
                { "kept", jsonText(entry.kept) } });
        context.output.document(QJsonObject { { "written", int(settings.size() - notTaken.size()) },
            { "notTaken", refused }, { "skipped", skipped } });
    } else {
        context.output.line("Restored " + std::to_string(settings.size() - notTaken.size()) + " of "
            + std::to_string(settings.size()) + " settings; skipped " + std::to_string(skipped.size())
            + " that the printer only reports.");
    }
    const int outcome = context.printerOutcome(error);
    reportNotTaken(notTaken);
    return notTaken.empty() ? outcome : ExitPrinterError;
}
