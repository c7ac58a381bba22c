// backup and restore: every setting the program's pages use, as a JSON document.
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

constexpr const char* BackupKind = "corvanta-cli settings backup";
constexpr int BackupVersion = 1;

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
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())), &parseError);
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError || root.value("kind").toString() != BackupKind
        || !root.value("settings").isObject())
        throw UsageError("\"" + path + "\" is not a settings backup made with \"corvanta-cli backup\".");
    if (root.value("version").toInt() > BackupVersion)
        throw UsageError("\"" + path + "\" was written by a newer corvanta-cli (backup version "
            + std::to_string(root.value("version").toInt()) + ").");
    Kestrum::KeyValStore settings;
    const QJsonObject values = root.value("settings").toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!it.value().isString())
            throw UsageError("\"" + path + "\": the setting " + fromQString(it.key()) + " is not a text.");
        settings.emplace(fromQString(it.key()), fromQString(it.value().toString()));
    }
    return settings;
}

} // namespace

int runBackup(CommandContext& context, const Words& words)
{
    const std::string path = outputPath(words);
    const std::unique_ptr<QSaveFile> file = openOutputFile(path);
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
    commitOutputFile(*file, text.constData(), std::size_t(text.size()));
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
