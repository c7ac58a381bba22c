#include "setting_exchange.h"

#include "command_context.h"
#include "output.h"
#include "secret_values.h"

Kestrum::KeyValStore readSettings(
    CommandContext& context, const std::vector<std::string>& keys, std::string& error)
{
    Kestrum::KeyValStore settings;
    for (const std::string& key : keys)
        settings.emplace(key, std::string());
    context.requireExchange(
        context.printer().readSettings(settings, error, settingsTimeout(settings)), "reading settings");
    return settings;
}

WriteResult writeSettings(CommandContext& context, const Kestrum::KeyValStore& settings)
{
    WriteResult result = writeAndCompareSettings(context.printer(), settings);
    context.requireExchange(result.commsOk(), "writing settings");
    return result;
}

void reportNotTaken(const std::vector<NotTaken>& notTaken)
{
    for (const NotTaken& entry : notTaken)
        complain("The printer kept " + entry.key + "=\"" + maskSecretValue(entry.key, entry.kept)
            + "\" (asked for \"" + maskSecretValue(entry.key, entry.wanted) + "\").");
}

QJsonArray notTakenJson(const std::vector<NotTaken>& notTaken)
{
    QJsonArray list;
    for (const NotTaken& entry : notTaken)
        list.append(QJsonObject { { "key", jsonText(entry.key) },
            { "wanted", jsonValue(maskSecretValue(entry.key, entry.wanted)) },
            { "kept", jsonValue(maskSecretValue(entry.key, entry.kept)) } });
    return list;
}

QJsonObject settingsJson(const Kestrum::KeyValStore& settings)
{
    QJsonObject object;
    for (const auto& [key, value] : settings)
        object.insert(QString::fromStdString(key), jsonValue(maskSecretValue(key, value)));
    return object;
}

void printSettings(
    CommandContext& context, const Kestrum::KeyValStore& settings, const std::string& storedError)
{
    if (context.output.json()) {
        context.output.document(CommandContext::withStoredError(settingsJson(settings), storedError));
        return;
    }
    for (const auto& [key, value] : settings)
        context.output.line(key + "=" + printable(maskSecretValue(key, value)));
}
