/*
 * Exchanges settings with the printer and turns the answers into text or JSON. A store goes out
 * with the request and comes back holding the answer, so whatever must be compared is copied
 * first. The printing functions pass values through maskSecretValue(), but the stores and the
 * NotTaken entries hold them unmasked, so other output has to mask them itself.
 */
#include "setting_exchange.h"

#include "command_context.h"
#include "output.h"
#include "secret_values.h"

namespace {

constexpr unsigned NetworkTimeoutMs = 15000;

// compare() stops at the end of a short key, so "net" is simply no match.
bool isNetworkKey(const std::string& key)
{
    return key.compare(0, 4, "net-") == 0 || key.compare(0, 5, "wifi-") == 0;
}

bool wholeNumber(const std::string& text, long long& number)
{
    try {
        std::size_t used = 0;
        number = std::stoll(text, &used, 10);
        // stoll() stops at the first character that is no digit, so "12mm" uses 2 of 4 characters
        // and fails here. It also skips leading spaces, which is why " 5" is turned away
        // separately. Empty text, plain words and numbers too large for long long throw and end as
        // false.
        return used == text.size() && !text.empty() && text[0] != ' ';
    } catch (const std::exception&) {
        return false;
    }
}

// "+5" and "05" are the 5 the printer answers.
bool sameValue(const std::string& wanted, const std::string& kept)
{
    long long a = 0;
    long long b = 0;
    // Numbers are compared only if both texts are whole numbers: "05" equals "5", but "5.0" does
    // not.
    return wanted == kept || (wholeNumber(wanted, a) && wholeNumber(kept, b) && a == b);
}

} // namespace

// One network key is enough to lengthen the wait for the whole exchange.
unsigned settingsTimeout(const Kestrum::KeyValStore& settings)
{
    for (const auto& entry : settings)
        if (isNetworkKey(entry.first))
            return NetworkTimeoutMs;
    return 0;
}

Kestrum::KeyValStore readSettings(
    CommandContext& context, const std::vector<std::string>& keys, std::string& error)
{
    Kestrum::KeyValStore settings;
    // Only the keys matter in the request; a key named twice is asked for once.
    for (const std::string& key : keys)
        settings.emplace(key, std::string());
    context.requireExchange(
        context.printer().readSettings(settings, error, settingsTimeout(settings)), "reading settings");
    return settings;
}

std::vector<NotTaken> writeSettings(
    CommandContext& context, Kestrum::KeyValStore& settings, std::string& error)
{
    const Kestrum::KeyValStore wanted = settings;
    context.requireExchange(
        context.printer().writeSettings(settings, error, settingsTimeout(settings)), "writing settings");
    std::vector<NotTaken> notTaken;
    for (const auto& [key, value] : wanted) {
        if (key == "wifi-network")
            continue;
        // A key absent from the answer gets an empty value here, so it counts as not taken unless
        // empty was what was asked.
        const std::string& kept = settings[key];
        if (!sameValue(value, kept))
            notTaken.push_back({ key, value, kept });
    }
    return notTaken;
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
    // Only the JSON form carries storedError; in plain output the caller has to report it.
    if (context.output.json()) {
        context.output.document(CommandContext::withStoredError(settingsJson(settings), storedError));
        return;
    }
    for (const auto& [key, value] : settings)
        context.output.line(key + "=" + printable(maskSecretValue(key, value)));
}
