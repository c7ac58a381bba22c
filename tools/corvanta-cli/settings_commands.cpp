// get, set and limits: settings named on the command line.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "setting_exchange.h"

#include "setting_change_operation.h"

#include "secret_values.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

std::vector<std::string> keysFrom(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.empty())
        throw UsageError("Name at least one setting key.");
    for (const std::string& key : arguments.positional)
        if (key.find('=') != std::string::npos)
            throw UsageError("\"" + key + "\" is not a key; to change a setting use \"set\".");
    return arguments.positional;
}

std::string joined(const std::vector<std::string>& keys)
{
    std::string list;
    for (const std::string& key : keys)
        list += (list.empty() ? "" : ", ") + printable(key);
    return list;
}

// The values of `keys` the printer knows, in one read; `unknown` gets the
// ones it does not know.
Kestrum::KeyValStore readKnownKeys(CommandContext& context, const std::vector<std::string>& keys,
    std::vector<std::string>& unknown, std::string& error)
{
    Kestrum::KeyValStore settings;
    for (const std::string& key : keys)
        settings.emplace(key, std::string());
    context.requireExchange(
        context.printer().readSettings(settings, unknown, error, settingsTimeout(settings)),
        "reading settings");
    for (const std::string& key : unknown)
        settings.erase(key);
    return settings;
}

// The keys the printer does not know, asked of it in one read.
std::vector<std::string> unknownKeys(CommandContext& context, const std::vector<std::string>& keys)
{
    std::vector<std::string> unknown;
    std::string error;
    readKnownKeys(context, keys, unknown, error);
    return unknown;
}

void complainOfUnknownKeys(const std::vector<std::string>& unknown)
{
    complain("The printer does not know " + joined(unknown)
        + "; check the spelling (\"corvanta-cli backup -o -\" lists the keys it has).");
}

// What a write would change, read from the printer; nothing is written.
int showChanges(CommandContext& context, const Kestrum::KeyValStore& wanted)
{
    std::vector<std::string> keys;
    for (const auto& entry : wanted)
        keys.push_back(entry.first);
    std::string error;
    const Kestrum::KeyValStore current = readSettings(context, keys, error);
    QJsonArray changes;
    int changing = 0;
    for (const auto& [key, value] : wanted) {
        const std::string& now = current.at(key);
        // The real values are compared, before masking, since two different secrets can look the
        // same once masked.
        if (now == value)
            continue;
        ++changing;
        const std::string shownNow = maskSecretValue(key, now);
        const std::string shownWanted = maskSecretValue(key, value);
        if (context.output.json())
            changes.append(QJsonObject { { "key", jsonText(key) }, { "current", jsonValue(shownNow) },
                { "wanted", jsonValue(shownWanted) } });
        else
            context.output.line(key + ": " + printable(shownNow) + " -> " + printable(shownWanted));
    }
    if (context.output.json())
        context.output.document(
            CommandContext::withStoredError(QJsonObject { { "changes", changes } }, error));
    else if (changing == 0)
        context.output.line("Nothing would change.");
    context.warnStoredError(error);
    // A dry run succeeds whether or not anything would change, and a stored error is only a
    // warning.
    return ExitOk;
}

} // namespace

int runGet(CommandContext& context, const Words& words)
{
    const std::vector<std::string> keys = keysFrom(context, words);
    std::vector<std::string> unknown;
    std::string error;
    const Kestrum::KeyValStore settings = readKnownKeys(context, keys, unknown, error);
    if (context.output.json()) {
        context.output.document(CommandContext::withStoredError(settingsJson(settings), error));
    } else {
        for (const std::string& key : keys) {
            const auto found = settings.find(key);
            if (found != settings.end())
                context.output.line(key + "=" + printable(maskSecretValue(key, found->second)));
        }
    }
    context.warnStoredError(error);
    if (unknown.empty())
        return ExitOk;
    complainOfUnknownKeys(unknown);
    return ExitPrinterError;
}

int runSet(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.empty())
        throw UsageError("Give at least one KEY=VALUE.");
    Kestrum::KeyValStore settings;
    for (const std::string& word : arguments.positional) {
        const auto equals = word.find('=');
        if (equals == std::string::npos || equals == 0)
            throw UsageError("\"" + word + "\" is not KEY=VALUE.");
        const std::string key = word.substr(0, equals);
        // Joining needs the printer watched until it is on the network, and
        // a password on the command line is visible to every user of the
        // computer; "wifi" does both properly.
        if (key == "wifi-network")
            throw UsageError("wifi-network is not set directly: join or leave a network with \"corvanta-cli "
                             "wifi join SSID\" or \"corvanta-cli wifi leave\".");
        if (!settings.emplace(key, word.substr(equals + 1)).second)
            throw UsageError("The key " + key + " is given twice.");
    }
    // The printer would take the keys it knows and pass over the others: a
    // key it does not know is refused before any is written.
    std::vector<std::string> keys;
    for (const auto& entry : settings)
        keys.push_back(entry.first);
    const std::vector<std::string> unknown = unknownKeys(context, keys);
    if (!unknown.empty())
        throw Refusal("The printer does not know " + joined(unknown) + "; nothing was written.");
    // The printer would clamp a number outside its range and carry on; the
    // limits are read first so that such a value is refused instead.
    Kestrum::KeyLimitStore limits;
    for (const auto& entry : settings)
        limits.emplace(entry.first, Kestrum::SettingLimits {});
    std::string error;
    context.requireExchange(context.printer().readSettingLimits(limits, error, 0), "reading setting limits");
    const PreparedSettingChange change = prepareSettingChange(settings, printerFactsFrom({}, limits));
    if (!change.ready())
        throw UsageError(fromQString(change.refusal));
    settings = change.request;
    if (arguments.has("--dry-run"))
        return showChanges(context, settings);
    const WriteResult written = writeSettings(context, settings);
    const std::string record = written.record.text.toStdString();
    if (context.output.json()) {
        QJsonObject document = CommandContext::withStoredError(settingsJson(written.written), record);
        document.insert("not-taken", notTakenJson(written.notTaken));
        context.output.document(document);
    } else {
        printSettings(context, written.written, record);
    }
    const int outcome = context.procedureOutcome(written, "writing settings");
    reportNotTaken(written.notTaken);
    return outcome;
}

int runLimits(CommandContext& context, const Words& words)
{
    const std::vector<std::string> keys = keysFrom(context, words);
    // The printer gives empty limits for a key it does not know, as for one
    // without limits; only a read tells them apart.
    const std::vector<std::string> unknown = unknownKeys(context, keys);
    Kestrum::KeyLimitStore limits;
    for (const std::string& key : keys)
        if (std::find(unknown.begin(), unknown.end(), key) == unknown.end())
            limits.emplace(key, Kestrum::SettingLimits {});
    std::string error;
    context.requireExchange(context.printer().readSettingLimits(limits, error, 0), "reading setting limits");
    if (context.output.json()) {
        QJsonObject object;
        for (const auto& [key, limit] : limits)
            object.insert(QString::fromStdString(key),
                QJsonObject { { "min-value", jsonValue(limit.minValue) },
                    { "max-value", jsonValue(limit.maxValue) },
                    { "max-length", jsonValue(limit.maxLength) } });
        context.output.document(CommandContext::withStoredError(object, error));
    } else {
        for (const auto& [key, limit] : limits)
            context.output.line(key + ": min=" + printable(limit.minValue)
                + " max=" + printable(limit.maxValue) + " max-length=" + printable(limit.maxLength));
    }
    context.warnStoredError(error);
    if (unknown.empty())
        return ExitOk;
    complainOfUnknownKeys(unknown);
    return ExitPrinterError;
}
