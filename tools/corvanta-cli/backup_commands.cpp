// backup and restore: every setting the program's pages use, as a JSON document.
#include "backup_document.h"
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "secret_values.h"
#include "setting_catalogue.h"
#include "setting_exchange.h"

#include "restore_operation.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// When both spellings are given, -o wins. A bare word is refused even next to -o, so a misplaced
// file name is not silently ignored.
std::string outputPath(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    const std::string path = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (path.empty() || !arguments.positional.empty())
        throw UsageError("Name the output file with -o FILE (and nothing else).");
    return path;
}

} // namespace

// Reads the settings first and commits the file only once they have all been read successfully.
int runBackup(CommandContext& context, const Words& words)
{
    const std::string path = outputPath(context, words);
    // Settings carry serials and network details: owner only, as a trace.
    SavedOutput file(path, FileAccess::OwnerOnly, context.output.json());
    const BackupResult backup = readSettingsBackup(context.printer());
    // Leaves before commit, so a failed read never reaches it. procedureOutcome throws when the
    // connection was lost and otherwise returns the printer error status.
    if (!backup.succeeded())
        return context.procedureOutcome(backup, "reading settings");
    const Kestrum::KeyValStore& settings = backup.settings;
    // A successful read can still bring back an error the printer holds; it goes into the JSON
    // report here and is warned about at the end.
    const std::string error = backup.record.text.toStdString();
    const QByteArray text = backupText(settings);
    file.commit(text.constData(), std::size_t(text.size()));
    // When the backup itself goes to standard output, neither report is printed, since it would
    // mix with the document.
    if (!file.isStandardOutput() && context.output.json())
        context.output.document(CommandContext::withStoredError(
            QJsonObject { { "file", jsonText(path) }, { "settings", int(settings.size()) } }, error));
    else if (!file.isStandardOutput())
        context.output.line("Saved " + std::to_string(settings.size()) + " settings to " + path + ".");
    return context.procedureOutcome(backup, "reading settings");
}

// Checks the file, compares it with the printer, and then either lists the changes or writes them.
// Up to the confirmation the printer is only read from.
int runRestore(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.size() != 1)
        throw UsageError("Name one backup file.");
    const BackupDocument document = readBackupFile(arguments.positional.front());
    // A key no page has is a mistake in the file (or another program's),
    // never a setting to pass over as if the printer only reported it.
    const std::vector<std::string> known = pageSettingKeys();
    // Runs before this command first asks for the printer, so a file with an unknown key is
    // refused whole without a session being opened.
    for (const auto& entry : document.settings)
        if (std::find(known.begin(), known.end(), entry.first) == known.end())
            throw Refusal(printable(entry.first) + " is no setting of these printers; "
                + arguments.positional.front() + " was not restored and nothing was written.");

    BackupContents backup { document.model, document.serial, {} };
    QJsonArray skipped;
    // Known keys that cannot be written back are set aside and reported as skipped instead of
    // failing the restore.
    for (const auto& [key, value] : document.settings) {
        if (isRestorable(key))
            backup.settings.emplace(key, value);
        else
            skipped.append(jsonText(key));
    }
    // The facts about the printer are read together with the current values of the settings to
    // restore, so one readSettings call serves both prepareRestore and printerFactsFrom.
    std::vector<std::string> keys = factKeys();
    Kestrum::KeyLimitStore limits;
    for (const auto& entry : backup.settings) {
        keys.push_back(entry.first);
        // Enters the key with empty limits, so the store passed to readSettingLimits names just
        // the settings to be restored.
        limits.emplace(entry.first, Kestrum::SettingLimits {});
    }
    std::string error;
    const Kestrum::KeyValStore current = readSettings(context, keys, error);
    // Throws when the exchange failed, so a restore is not prepared from limits that never
    // arrived.
    context.requireExchange(context.printer().readSettingLimits(limits, error, 0), "reading setting limits");
    const Prepared<RestoreRequest> restore = prepareRestore(backup, current,
        printerFactsFrom(current, limits), { arguments.has("--other-printer"), arguments.has("--network") });
    // A refusal from prepareRestore ends the command as a usage error, before the dry run as well
    // as before a real write.
    if (!restore.ready())
        throw UsageError(fromQString(restore.refusal));
    const QJsonArray leftOut = keysJson(restore.request.networkLeftOut);
    // Told here only in text mode; JSON output carries the same keys under "network-left-out".
    if (!restore.request.networkLeftOut.empty() && !context.output.json())
        complain("Left the network identity as it is ("
            + std::to_string(restore.request.networkLeftOut.size())
            + " settings: static addresses and DHCP); --network restores it too.");

    // A dry run returns before both the confirmation and writeSettings. It still needs the
    // printer, because the current values were read above.
    if (arguments.has("--dry-run")) {
        QJsonArray changes;
        for (const RestoreChange& change : restore.request.changes) {
            if (context.output.json())
                changes.append(QJsonObject { { "key", jsonText(change.key) },
                    { "current", jsonValue(maskSecretValue(change.key, change.current)) },
                    { "backup", jsonValue(maskSecretValue(change.key, change.restored)) } });
            else
                context.output.line(change.key + ": " + printable(maskSecretValue(change.key, change.current))
                    + " -> " + printable(maskSecretValue(change.key, change.restored)));
        }
        if (context.output.json())
            context.output.document(
                CommandContext::withStoredError(QJsonObject { { "changes", changes },
                                                    { "network-left-out", leftOut }, { "skipped", skipped } },
                    error));
        else if (restore.request.changes.empty())
            context.output.line("Nothing would change.");
        context.warnStoredError(error);
        return ExitOk;
    }

    const Kestrum::KeyValStore& settings = restore.request.settings;
    // Asks after the final set is known, so the count it names is what will be sent: skipped and
    // left-out settings are not in it.
    context.confirm("restore", "writes " + std::to_string(settings.size()) + " settings to the printer");
    const WriteResult written = writeSettings(context, settings);
    const std::vector<NotTaken>& notTaken = written.notTaken;
    if (context.output.json()) {
        // Counts what the printer took: 40 settings sent with 3 not taken gives 37.
        context.output.document(QJsonObject { { "written", int(settings.size() - notTaken.size()) },
            { "not-taken", notTakenJson(notTaken) }, { "skipped", skipped },
            { "network-left-out", leftOut } });
    } else {
        context.output.line("Restored " + std::to_string(settings.size() - notTaken.size()) + " of "
            + std::to_string(settings.size()) + " settings; skipped " + std::to_string(skipped.size())
            + " that the printer only reports.");
    }
    // Comes after the summary because it throws when the connection was lost; the user has by then
    // seen how many settings were written. The settings not taken are listed only when it returns.
    const int outcome = context.procedureOutcome(written, "writing settings");
    reportNotTaken(notTaken);
    return outcome;
}
