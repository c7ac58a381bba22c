/*
 * Turns the words of the command line and three environment variables into checked options.
 * parseCommandLine goes first: it takes the global options, makes the first free word the command,
 * and passes on the rest in order in GlobalOptions::arguments. parseCommandArguments then reads
 * those leftovers against the options of one command, so an option unknown to both is found out
 * only there. Both split words with isOption and optionName, and bad ports, sizes, numbers and
 * addresses end as UsageError. Neither function keeps state between calls or reads the environment
 * itself: printerEnvironment does that, and its result is handed in.
 */
#include "command_line.h"

#include "exit_status.h"

#include <recording.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

bool isDecimal(const std::string& text)
{
    // The empty test is needed because std::all_of is true for an empty range.
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four decimal numbers of 0 to 255 joined by dots. 0.0.0.0 and
// 255.255.255.255 name no printer, and the library would refuse them only as
// a failed connection.
bool isIpv4Address(const std::string& text)
{
    int parts = 0;
    std::size_t start = 0;
    // Each turn checks one part; the last one has no dot after it and ends the loop. "10.0.0"
    // leaves with 3 parts and is refused below, while "10.0.0." has an empty fourth part, which
    // isDecimal refuses.
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string part
            = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The order matters: std::stoi sees only one to three digits, so it can neither throw nor
        // overflow. "256" passes the length test and fails the range test.
        if (!isDecimal(part) || part.size() > 3 || std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts == 4 && text != "0.0.0.0" && text != "255.255.255.255";
}

// Labels of letters, digits and inner hyphens, joined by dots; all-numeric
// names are taken for mistyped addresses.
bool isHostName(const std::string& text)
{
    if (text.empty() || text.size() > 253
        || std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string label
            = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The empty test comes first because front() and back() are undefined on an empty string;
        // it also refuses "a..b" and a trailing dot. The cast is needed because std::isalnum is
        // undefined for negative char values, which non-ASCII bytes can have.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-'
            || !std::all_of(label.begin(), label.end(),
                [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

std::uint16_t portNumber(const std::string& text, const std::string& what)
{
    // The range fits 16 bits, so the cast loses nothing.
    return static_cast<std::uint16_t>(parseWholeNumber(text, 1, 65535, what));
}

// "HOST" or "HOST:PORT" into the options; `what` names where it came from.
void choosePrinterAddress(
    GlobalOptions& options, const std::string& text, const std::string& what, bool& portGiven)
{
    std::string host = text;
    // The last colon parts host and port. "HOST:" fails as an empty port number, and a text with
    // more colons leaves one in the host, which neither address check accepts.
    const auto colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        options.port = portNumber(text.substr(colon + 1), "The port in " + what);
        portGiven = true;
    }
    if (!isIpv4Address(host) && !isHostName(host))
        throw UsageError(what + " \"" + printable(text)
            + "\" names no printer: give its IPv4 address (such as 192.168.1.20) or its host name, "
              "optionally followed by :PORT.");
    options.ipAddress = host;
}

// The number of single-character edits between two words.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    // One row of the table is enough: row[j] is the number of edits from the letters of `a` read
    // so far to the first j letters of `b`, at the start j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Until it is overwritten, row[j] still belongs to the previous letter of `a`; it is
            // saved as the next column's diagonal. The three candidates are a removal, an
            // insertion, and a match or replacement. "scna" against "scan" gives 2, since swapped
            // letters count as two edits.
            const std::size_t above = row[j];
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool isOption(const std::string& word)
{
    // A lone "-" is an ordinary word, which commands take for standard output. "--" does count as
    // an option, and both parsers handle it by name.
    return word.size() > 1 && word[0] == '-';
}

// A size in bytes, or in KiB or MiB with a K or M after the number ("512K", "4M").
std::uint64_t byteCount(const std::string& text, const std::string& what)
{
    constexpr long MostMiB = long(recordings::MaxPayloadLimit / (1024 * 1024));
    std::string digits = text;
    long unit = 1;
    if (!digits.empty()
        && (digits.back() == 'K' || digits.back() == 'k' || digits.back() == 'M' || digits.back() == 'm')) {
        unit = digits.back() == 'K' || digits.back() == 'k' ? 1024 : 1024 * 1024;
        digits.pop_back();
    }
    std::size_t used = 0;
    long number = -1;
    // std::stol throws on a text without digits and on a number too large for long; both end with
    // `used` at 0, which the test below refuses.
    try {
        number = std::stol(digits, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // Dividing the limit by the unit, instead of multiplying the number, rules out overflow: with
    // a limit of 64 MiB, "4M" is compared with 64 and "512K" with 65536. The digit test refuses
    // the leading space or sign that std::stol would accept, and a bare "K" leaves no digits at
    // all.
    if (digits.empty() || used != digits.size() || !std::isdigit(static_cast<unsigned char>(digits[0]))
        || number < 0 || number > MostMiB * 1024 * 1024 / unit)
        throw UsageError(what + " takes a size from 0 to " + std::to_string(MostMiB)
            + "M (bytes, or with K or M after the number), not \"" + text + "\".");
    return std::uint64_t(number) * std::uint64_t(unit);
}

// Splits "--name=value"; the value is empty and attached false without "=".
std::string optionName(const std::string& word, std::string& attached, bool& hasAttached)
{
    const auto equals = word.find('=');
    // Only words with two dashes are split, so "-o=x" stays one name. The first '=' counts:
    // "--track1=A=B" has the value "A=B". "--name=" has an empty value but still sets hasAttached.
    hasAttached = word.compare(0, 2, "--") == 0 && equals != std::string::npos;
    attached = hasAttached ? word.substr(equals + 1) : std::string();
    return hasAttached ? word.substr(0, equals) : word;
}

} // namespace

const std::vector<OptionSpec>& globalOptions()
{
    // An option added here also needs its branch in parseCommandLine; without one it falls through
    // to the command's own arguments.
    static const std::vector<OptionSpec> options = {
        { "--usb", OptionValue::File },
        { "--ip", OptionValue::Word },
        { "--port", OptionValue::Word },
        { "--json" },
        { "--quiet" },
        { "-q" },
        { "--verbose" },
        { "-v" },
        { "--yes" },
        { "-y" },
        { "--timeout", OptionValue::Word },
        { "--trace", OptionValue::File },
        { "--record", OptionValue::File },
        { "--record-payload-limit", OptionValue::Word },
        { "--help" },
        { "-h" },
        { "--version" },
    };
    return options;
}

void choosePrinterAddress(GlobalOptions& options, const std::string& text, const std::string& what)
{
    bool portGiven = false;
    choosePrinterAddress(options, text, what, portGiven);
}

std::string nearestSuggestion(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::string* nearest = nullptr;
    // Starting at 3 with a strict comparison admits distances up to 2, and the first of several
    // equally near candidates wins, so their order counts.
    std::size_t nearestDistance = 3;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(word, candidate);
        if (distance < nearestDistance) {
            nearest = &candidate;
            nearestDistance = distance;
        }
    }
    return nearest ? " Did you mean \"" + *nearest + "\"?" : std::string();
}

PrinterEnvironment printerEnvironment()
{
    const auto variable = [](const char* name) {
        // std::getenv gives null for an unset variable, from which no std::string may be built.
        // Unset and empty are the same from here on.
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return { variable("CORVANTA_IP"), variable("CORVANTA_USB"), variable("CORVANTA_PORT") };
}

GlobalOptions parseCommandLine(const std::vector<std::string>& words, const PrinterEnvironment& environment)
{
    GlobalOptions options;
    // Kept apart so that --port together with --ip HOST:PORT can be refused after the loop,
    // whichever came first.
    bool portGiven = false;
    bool addressPortGiven = false;
    bool endOfOptions = false;
    std::set<std::string> given;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (endOfOptions || !isOption(word)) {
            // After "--" even the first free word is an argument, so the command stays empty if
            // none was named before.
            if (options.command.empty() && !endOfOptions)
                options.command = word;
            else
                options.arguments.push_back(word);
            continue;
        }
        std::string attached;
        bool hasAttached = false;
        const std::string name = optionName(word, attached, hasAttached);
        // A second value would silently win over the first, and a flag
        // given twice is a script's mistake the user should see.
        const bool global = std::any_of(globalOptions().begin(), globalOptions().end(),
            [&](const OptionSpec& option) { return name == option.name; });
        if (global && !given.insert(name).second)
            throw UsageError(name + " is given more than once.");
        // To be called once, and only for an option that takes a value: it moves `i` on, so that
        // the loop does not read the value again as a command or option. The next word is taken
        // whatever it looks like, which lets --trace take "-".
        const auto value = [&]() {
            if (hasAttached)
                return attached;
            if (i + 1 >= words.size())
                throw UsageError(name + " needs a value.");
            return words[++i];
        };
        if (name == "--") {
            endOfOptions = true;
            // Passed on so that parseCommandArguments stops looking for options at the same place.
            options.arguments.push_back(word);
        } else if (name == "--help" || name == "-h" || name == "--version" || name == "--json"
            || name == "--quiet" || name == "-q" || name == "--verbose" || name == "-v" || name == "--yes"
            || name == "-y") {
            // Without this "--json=no" would turn JSON on.
            if (hasAttached)
                throw UsageError(name + " takes no value.");
            if (name == "--help" || name == "-h")
                options.help = true;
            else if (name == "--version")
                options.version = true;
            else if (name == "--json")
                options.json = true;
            else if (name == "--yes" || name == "-y")
                options.yes = true;
            else if ((name == "--quiet" || name == "-q") ? options.verbosity == Verbosity::Verbose
                                                         : options.verbosity == Verbosity::Quiet)
                throw UsageError("Choose --quiet or --verbose, not both.");
            else
                options.verbosity = name == "--quiet" || name == "-q" ? Verbosity::Quiet : Verbosity::Verbose;
        } else if (name == "--usb") {
            options.usbPath = value();
            options.usbGiven = true;
            // "--usb=" gives an empty path, which the checks after the loop would read as no USB
            // printer named.
            if (options.usbPath.empty())
                throw UsageError("--usb needs the path of a USB printer device.");
        } else if (name == "--ip") {
            choosePrinterAddress(options, value(), "--ip", addressPortGiven);
            options.ipGiven = true;
        } else if (name == "--port") {
            options.port = portNumber(value(), "--port");
            portGiven = true;
            options.portGiven = true;
        } else if (name == "--timeout") {
            // 0 is refused because timeoutMs uses it for "not given". The largest product is
            // 3,600,000, which fits.
            options.timeoutMs = unsigned(parseWholeNumber(value(), 1, 3600, "--timeout")) * 1000;
        } else if (name == "--trace") {
            options.traceFile = value();
        } else if (name == "--record") {
            options.recordFile = value();
            if (options.recordFile.empty())
                throw UsageError("--record needs the name of the file to record the session in.");
        } else if (name == "--record-payload-limit") {
            options.recordPayloadLimit = byteCount(value(), "--record-payload-limit");
        } else {
            // The command's own option; the command checks it.
            options.arguments.push_back(word);
        }
    }
    // These checks wait for the end of the loop because the options may come in any order.
    if (!options.usbPath.empty() && !options.ipAddress.empty())
        throw UsageError("Choose the printer with either --usb or --ip, not both.");
    if (given.count("--record-payload-limit") && options.recordFile.empty())
        throw UsageError("--record-payload-limit goes with --record FILE.");
    if (portGiven && addressPortGiven)
        throw UsageError("Give the port once: with --port or as --ip HOST:PORT.");
    // The commands that work on many addresses take --port as the port of every one of them.
    const bool manyAddresses = options.command == "scan" || options.command == "inventory"
        || options.command == "update-software" || options.command == "diff";
    // --port without --ip is still good when CORVANTA_IP will supply the address; --usb rules that
    // out, since the environment's address is then not used.
    if (portGiven && options.ipAddress.empty() && !manyAddresses
        && (!options.usbPath.empty() || environment.ip.empty()))
        throw UsageError("--port only goes with --ip ADDRESS.");
    // Done before the environment is read, so that the field speaks of the command line only.
    options.portGiven = options.portGiven || addressPortGiven;
    // The options win over the environment: a printer named on the command
    // line sets aside every variable.
    if (options.usbPath.empty() && options.ipAddress.empty()) {
        if (!environment.ip.empty() && !environment.usb.empty())
            throw UsageError("CORVANTA_IP and CORVANTA_USB are both set; unset one, or name the printer "
                             "with --ip or --usb.");
        if (!environment.usb.empty())
            options.usbPath = environment.usb;
        if (!environment.ip.empty()) {
            bool environmentPort = false;
            // choosePrinterAddress overwrites the port when CORVANTA_IP holds one. With --port
            // 9300 and CORVANTA_IP=host:9200 the saved 9300 is put back; without --port 9200
            // stays, and portGiven then keeps CORVANTA_PORT out.
            const std::uint16_t chosenPort = options.port;
            choosePrinterAddress(options, environment.ip, "CORVANTA_IP", environmentPort);
            if (portGiven)
                options.port = chosenPort;
            else
                portGiven = environmentPort;
        }
    }
    // Last in line: CORVANTA_PORT counts only for a network printer whose port came from nowhere
    // else. Otherwise it is not even checked, so a malformed one does not stop a command on a USB
    // printer.
    if (!options.ipAddress.empty() && !portGiven && !addressPortGiven && !environment.port.empty())
        options.port = portNumber(environment.port, "CORVANTA_PORT");
    return options;
}

std::string CommandArguments::value(const std::string& name) const
{
    // An option that was not given and one given an empty value look alike here; has() tells them
    // apart.
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

CommandArguments parseCommandArguments(
    const std::vector<std::string>& words, const std::vector<OptionSpec>& accepted)
{
    CommandArguments arguments;
    bool endOfOptions = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (endOfOptions || !isOption(word)) {
            arguments.positional.push_back(word);
            continue;
        }
        // The separator itself is dropped; what follows is positional even with a leading dash,
        // such as a file named "-x.prn".
        if (word == "--") {
            endOfOptions = true;
            continue;
        }
        std::string attached;
        bool hasAttached = false;
        const std::string name = optionName(word, attached, hasAttached);
        const auto spec = std::find_if(
            accepted.begin(), accepted.end(), [&](const OptionSpec& option) { return name == option.name; });
        if (spec == accepted.end()) {
            // Global options are candidates too, so a mistyped one, which parseCommandLine passed
            // on as unknown, can still be suggested: "--jsn" is one edit from "--json".
            std::vector<std::string> known;
            for (const std::vector<OptionSpec>* options : { &accepted, &globalOptions() })
                for (const OptionSpec& option : *options)
                    known.push_back(option.name);
            throw UsageError("Unknown option \"" + printable(name) + "\"." + nearestSuggestion(name, known));
        }
        // A second value would silently win over the first; the script that
        // gives both has a mistake the user should see.
        if (arguments.has(name))
            throw UsageError(name + " is given more than once.");
        if (!spec->takesValue()) {
            if (hasAttached)
                throw UsageError(name + " takes no value.");
            arguments.flags.insert(name);
        } else if (hasAttached) {
            arguments.values[name] = attached;
        } else if (i + 1 < words.size()) {
            // The next word is the value even when it starts with a dash, so "-o -" works.
            arguments.values[name] = words[++i];
        } else {
            throw UsageError(name + " needs a value.");
        }
    }
    return arguments;
}

long parseWholeNumber(const std::string& text, long minimum, long maximum, const std::string& what)
{
    // std::stol stops at the first character it cannot use, so `used` must reach the end of the
    // text: "12ab" stops at 2 of 4 and is refused. When it throws, `used` is set back to 0 and the
    // same test refuses the text.
    std::size_t used = 0;
    long number = 0;
    try {
        number = std::stol(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (text.empty() || used != text.size() || text[0] == ' ' || number < minimum || number > maximum)
        throw UsageError(what + " takes a whole number from " + std::to_string(minimum) + " to "
            + std::to_string(maximum) + ", not \"" + text + "\".");
    return number;
}
