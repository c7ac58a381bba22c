#include "command_line.h"

#include "exit_status.h"

#include <algorithm>

namespace {

// Four decimal numbers of 0 to 255 joined by dots, as the printer's address
// is typed; host names are not resolved. 0.0.0.0 and 255.255.255.255 name no
// printer, and the library would refuse them only as a failed connection.
bool isPrinterAddress(const std::string& text)
{
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string part
            = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 3
            || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })
            || std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts == 4 && text != "0.0.0.0" && text != "255.255.255.255";
}

bool isOption(const std::string& word)
{
    return word.size() > 1 && word[0] == '-';
}

// Splits "--name=value"; the value is empty and attached false without "=".
std::string optionName(const std::string& word, std::string& attached, bool& hasAttached)
{
    const auto equals = word.find('=');
    hasAttached = word.compare(0, 2, "--") == 0 && equals != std::string::npos;
    attached = hasAttached ? word.substr(equals + 1) : std::string();
    return hasAttached ? word.substr(0, equals) : word;
}

} // namespace

GlobalOptions parseCommandLine(const std::vector<std::string>& words)
{
    GlobalOptions options;
    bool portGiven = false;
    bool endOfOptions = false;
    std::set<std::string> given;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (endOfOptions || !isOption(word)) {
            if (options.command.empty() && !endOfOptions)
                options.command = word;
            else
                options.arguments.push_back(word);
            continue;
        }
        std::string attached;
        bool hasAttached = false;
        const std::string name = optionName(word, attached, hasAttached);
        const auto value = [&]() {
            if (!given.insert(name).second)
                throw UsageError(name + " is given more than once.");
            if (hasAttached)
                return attached;
            if (i + 1 >= words.size())
                throw UsageError(name + " needs a value.");
            return words[++i];
        };
        if (name == "--") {
            endOfOptions = true;
            options.arguments.push_back(word);
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--json") {
            options.json = true;
        } else if (name == "--usb") {
            options.usbPath = value();
            if (options.usbPath.empty())
                throw UsageError("--usb needs the path of a USB printer device.");
        } else if (name == "--ip") {
            options.ipAddress = value();
            if (!isPrinterAddress(options.ipAddress))
                throw UsageError("--ip \"" + options.ipAddress
                    + "\" is not a printer's IPv4 address: give four numbers of 0 to 255 separated by dots, "
                      "such as 192.168.1.20.");
        } else if (name == "--port") {
            options.port = static_cast<std::uint16_t>(parseWholeNumber(value(), 1, 65535, "--port"));
            portGiven = true;
        } else if (name == "--trace") {
            options.traceFile = value();
        } else {
            // The command's own option; the command checks it.
            options.arguments.push_back(word);
        }
    }
    if (!options.usbPath.empty() && !options.ipAddress.empty())
        throw UsageError("Choose the printer with either --usb or --ip, not both.");
    if (portGiven && options.ipAddress.empty())
        throw UsageError("--port only goes with --ip ADDRESS.");
    return options;
}

std::string CommandArguments::value(const std::string& name) const
{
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
        if (word == "--") {
            endOfOptions = true;
            continue;
        }
        std::string attached;
        bool hasAttached = false;
        const std::string name = optionName(word, attached, hasAttached);
        const auto spec = std::find_if(
            accepted.begin(), accepted.end(), [&](const OptionSpec& option) { return name == option.name; });
        if (spec == accepted.end())
            throw UsageError("Unknown option \"" + name + "\".");
        // A second value would silently win over the first; the script that
        // gives both has a mistake the user should see.
        if (arguments.has(name))
            throw UsageError(name + " is given more than once.");
        if (!spec->takesValue) {
            if (hasAttached)
                throw UsageError(name + " takes no value.");
            arguments.flags.insert(name);
        } else if (hasAttached) {
            arguments.values[name] = attached;
        } else if (i + 1 < words.size()) {
            arguments.values[name] = words[++i];
        } else {
            throw UsageError(name + " needs a value.");
        }
    }
    return arguments;
}

long parseWholeNumber(const std::string& text, long minimum, long maximum, const std::string& what)
{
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
