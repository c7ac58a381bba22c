/*
 * Carries settings between the commands and the printer, and turns the results into text or JSON.
 * Each read or write is one exchange on the context's printer; requireExchange throws when it
 * fails, so a returned value means the exchange itself went through. A failed write first tries a
 * second session to learn which keys hold the wanted values. Values pass through maskSecretValue
 * under their own key before they are shown.
 */
#include "setting_exchange.h"

#include "command_context.h"
#include "exit_status.h"
#include "output.h"
#include "secret_values.h"

Kestrum::KeyValStore readSettings(
    CommandContext& context, const std::vector<std::string>& keys, std::string& error)
{
    Kestrum::KeyValStore settings;
    // The read fills these empty values in place. A key named twice makes one entry, because
    // emplace leaves an existing key alone.
    for (const std::string& key : keys)
        settings.emplace(key, std::string());
    context.requireExchange(
        context.printer().readSettings(settings, error, settingsTimeout(settings)), "reading settings");
    return settings;
}

QJsonArray keysJson(const std::vector<std::string>& keys)
{
    QJsonArray list;
    for (const std::string& key : keys)
        list.append(jsonText(key));
    return list;
}

namespace {

// A write cut off may have been taken whole, in part or not at all: a new
// session asks the printer what it holds, so the user knows what to do again.
void tellWhatTheCutOffWriteLeft(CommandContext& context, const Kestrum::KeyValStore& settings)
{
    std::unique_ptr<Kestrum::Printer> printer;
    try {
        printer = context.openAnotherSession();
    } catch (const ExchangeFailure&) {
    }
    // If no second session opened, printer is still null; the check runs anyway, so the user gets
    // its sentence either way.
    const WriteCheck check = checkInterruptedWrite(printer.get(), settings);
    // In JSON, null means the printer's state is unknown, while an empty list means no key belongs
    // in that group.
    if (context.output.json())
        context.output.document(QJsonObject { { "written-keys", check.known ? keysJson(check.holding) : QJsonValue() },
            { "not-written-keys", check.known ? keysJson(check.notHolding) : QJsonValue() } });
    complain(fromQString(check.sentence));
}

} // namespace

WriteResult writeSettings(CommandContext& context, const Kestrum::KeyValStore& settings)
{
    WriteResult result = writeAndCompareSettings(context.printer(), settings);
    // Must come before requireExchange, which throws on this same failure and would skip the
    // report.
    if (!result.commsOk())
        tellWhatTheCutOffWriteLeft(context, settings);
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
    // Only the JSON form carries storedError; a caller printing text has to report it separately.
    if (context.output.json()) {
        context.output.document(CommandContext::withStoredError(settingsJson(settings), storedError));
        return;
    }
    for (const auto& [key, value] : settings)
        context.output.line(key + "=" + printable(maskSecretValue(key, value)));
}
