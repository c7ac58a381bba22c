// wifi list, status, join, join-hidden and leave. Joining and leaving run the
// procedures behind the window's Network page: the same order, the same
// polling, the same time limits, with their progress words on stderr.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "password_prompt.h"
#include "setting_exchange.h"

#include "wifi_join_operation.h"
#include "wifi_procedures.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

constexpr const char* NetworkKey = "wifi-network";
constexpr const char* StatusKey = "wifi-connection-status";

// A procedure's activity lines and state words on stderr as progress notes;
// with --verbose, also how long the wait has taken at every poll.
class WifiSink : public ProcedureSink {
public:
    explicit WifiSink(const Output& output)
        : output(output)
    {
        started.start();
    }

    void activity(const QString& line) override { output.progress(fromQString(line)); }
    // The state comes at every poll; a line per change is enough.
    void state(const QString& word) override
    {
        if (output.verbosity() == Verbosity::Verbose)
            output.progress("Time elapsed: " + std::to_string(started.elapsed()) + " ms");
        if (word != lastState)
            output.progress("WiFi: " + fromQString(word));
        lastState = word;
    }

private:
    const Output& output;
    QElapsedTimer started;
    QString lastState;
};

// Network names travel as the hex of their bytes: "486f6d65" becomes "Home". fromHex() skips
// characters that are not hex digits instead of failing, so an empty text or a lone comma gives an
// empty name.
std::string decodeHex(const std::string& text)
{
    return QByteArray::fromHex(QByteArray::fromStdString(text)).toStdString();
}

// The state word of "wlan0,<state>".
std::string stateOf(const Kestrum::KeyValStore& settings)
{
    // A missing key is read as an empty value, and a value without a comma, such as "wlan0",
    // yields an empty state; neither throws.
    const auto found = settings.find(StatusKey);
    const QStringList parts = QString::fromStdString(found == settings.end() ? "" : found->second).split(',');
    return parts.size() >= 2 ? parts.at(1).toStdString() : std::string();
}

// The settings must hold the network and wifi-enable keys, because at() throws without them; the
// state and the address may be missing and are then shown empty. A stored printer error goes into
// the JSON document and is also given as a warning in both output forms.
void showStatus(CommandContext& context, const Kestrum::KeyValStore& settings, const std::string& error)
{
    const std::string network = decodeHex(settings.at(NetworkKey));
    const std::string state = stateOf(settings);
    const std::string address = settings.count("wifi-ip") ? settings.at("wifi-ip") : std::string();
    if (context.output.json()) {
        context.output.document(CommandContext::withStoredError(
            QJsonObject { { "enabled", settings.at("wifi-enable") == "true" },
                { "network", jsonText(network) }, { "state", jsonText(state) },
                { "address", jsonText(address) } },
            error));
    } else {
        context.output.line("WiFi:     " + std::string(settings.at("wifi-enable") == "true" ? "on" : "off"));
        context.output.line("Network:  " + (network.empty() ? "(none)" : printable(network)));
        context.output.line("State:    " + printable(state));
        context.output.line("Address:  " + printable(address));
    }
    context.warnStoredError(error);
}

int listNetworks(CommandContext& context)
{
    std::string error;
    const Kestrum::KeyValStore settings = readSettings(context, { "wifi-networks-list" }, error);
    const std::string list = settings.at("wifi-networks-list");
    QJsonArray names;
    // The list is split before it is decoded, so a comma inside a name, which is 2c in hex, cannot
    // cut that name in two. Empty parts are dropped, so an empty list gives no names.
    for (const QString& part : QString::fromStdString(list).split(',', Qt::SkipEmptyParts)) {
        const std::string name = decodeHex(part.toStdString());
        if (context.output.json())
            names.append(jsonText(name));
        else
            context.output.line(printable(name));
    }
    // JSON goes out as one document after the loop, with an empty array when there are no
    // networks; in text form the names have been printed already.
    if (context.output.json())
        context.output.document(
            CommandContext::withStoredError(QJsonObject { { "networks", names } }, error));
    else if (list.empty())
        context.output.line("No networks in range.");
    context.warnStoredError(error);
    return ExitOk;
}

// Runs a join or leave and reports how it ended: the procedure's activity
// and state words as they come, on stderr, then the network the printer
// reports.
int runProcedure(CommandContext& context, const std::string& order, bool join, const std::string& wanted)
{
    // A choice the options leave open (several USB printers) is a usage error
    // before anything is written, not a failure in the middle.
    context.openAnotherSession();

    // Every step opens the printer anew, as the network change may drop the
    // connection; why one could not be opened is the tool's to say.
    std::string openFailure;
    const WifiOpener open = [&]() -> std::unique_ptr<Kestrum::Printer> {
        try {
            return context.openAnotherSession();
        } catch (const std::exception& failure) {
            openFailure = failure.what();
            return nullptr;
        }
    };
    WifiSink sink(context.output);
    const Kestrum::KeyValStore keys
        = { { NetworkKey, order }, { StatusKey, "" }, { "wifi-enable", "" }, { "wifi-ip", "" } };
    const WifiResult result = join ? joinWifi(open, order, keys, WifiTiming {}, sink)
                                   : leaveWifi(open, order, keys, WifiTiming {}, sink);
    if (!result.commsOk() && !openFailure.empty())
        throw ExchangeFailure(openFailure);
    context.requireExchange(result.commsOk(), join ? "joining the WiFi network" : "leaving the WiFi network");

    if (!result.succeeded())
        complain(fromQString(result.sentence));
    const Kestrum::KeyValStore& settings = result.settings;
    showStatus(context, settings, result.record.text.toStdString());
    if (!result.succeeded())
        return ExitPrinterError;
    const std::string network = decodeHex(settings.at(NetworkKey));
    if (join && network != wanted) {
        complain("The printer did not join \"" + printable(wanted)
            + "\" (state: " + printable(stateOf(settings)) + "). Check the network name and the password.");
        return ExitPrinterError;
    }
    if (!join && !network.empty()) {
        complain("The printer is still on \"" + printable(network) + "\".");
        return ExitPrinterError;
    }
    return ExitOk;
}

// The result may hold no value; it is handed on as it is, and the join preparation decides what
// that means for the network.
std::optional<std::string> password(const CommandArguments& arguments, const std::string& network)
{
    if (arguments.has("--password-stdin"))
        return readPasswordFromStdin();
    return askPasswordOnTerminal("WiFi password for " + network + ": ");
}

// What a join or leave is checked against: the networks of the last scan
// and the one the printer is on.
struct WifiState {
    QStringList lastScan;
    std::string joined;
};

WifiState wifiState(CommandContext& context)
{
    std::string error;
    const Kestrum::KeyValStore settings = readSettings(context, { "wifi-networks-list", NetworkKey }, error);
    WifiState state;
    for (const QString& part :
        QString::fromStdString(settings.at("wifi-networks-list")).split(',', Qt::SkipEmptyParts))
        state.lastScan << QString::fromStdString(decodeHex(part.toStdString()));
    // Up to the first zero byte, as the window shows it.
    state.joined = QString::fromUtf8(decodeHex(settings.at(NetworkKey)).c_str()).toStdString();
    return state;
}

} // namespace

int runWifi(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    const Words& positional = arguments.positional;
    const std::string action = positional.empty() ? std::string() : positional.front();
    const bool joining = action == "join" || action == "join-hidden";
    if (arguments.has("--password-stdin") && !joining)
        throw UsageError("--password-stdin goes with wifi join and wifi join-hidden only.");
    if (joining) {
        if (positional.size() != 2 || positional[1].empty())
            throw UsageError("Name the network: wifi " + action + " SSID (the password is asked for).");
        const std::string& network = positional[1];
        WifiJoinInput input;
        input.network = network;
        input.password = password(arguments, network);
        input.hidden = action == "join-hidden";
        const WifiState state = wifiState(context);
        input.lastScan = state.lastScan;
        input.joined = state.joined;
        const Prepared<WifiJoinRequest> join = prepareWifiJoin(input);
        if (!join.ready())
            throw UsageError(fromQString(join.refusal));
        for (const QString& warning : join.warnings)
            complain(fromQString(warning));
        context.confirm("wifi " + action, "moves the printer onto the network \"" + network + "\"");
        return runProcedure(context, join.request.order, true, network);
    }
    if (positional.size() != 1)
        throw UsageError("Name the action: list, status, join SSID, join-hidden SSID or leave.");
    if (action == "leave") {
        const Prepared<WifiJoinRequest> leave = prepareWifiLeave(wifiState(context).joined);
        for (const QString& warning : leave.warnings)
            complain(fromQString(warning));
        context.confirm("wifi leave", "takes the printer off its WiFi network");
        return runProcedure(context, leave.request.order, false, std::string());
    }
    if (action == "list")
        return listNetworks(context);
    if (action == "status") {
        std::string error;
        const Kestrum::KeyValStore settings
            = readSettings(context, { NetworkKey, StatusKey, "wifi-enable", "wifi-ip" }, error);
        showStatus(context, settings, error);
        return ExitOk;
    }
    throw UsageError("Unknown wifi action \"" + action + "\"; use list, status, join, join-hidden or leave.");
}
