// The tool's command line: options that choose the printer and the output
// (accepted before or after the command name), the command name, and the
// command's own arguments.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "output.h"

struct GlobalOptions {
    std::string usbPath; // --usb PATH
    std::string ipAddress; // --ip HOST[:PORT]: an IPv4 address or a host name
    std::uint16_t port = 9100; // --port N or :PORT, only with --ip
    bool json = false;
    bool portGiven = false; // --port N or HOST:PORT on the command line
    bool ipGiven = false; // --ip on the command line, not the environment
    bool usbGiven = false; // --usb on the command line
    std::string traceFile;
    std::string recordFile; // --record FILE
    std::uint64_t recordPayloadLimit = 1024 * 1024; // --record-payload-limit SIZE
    Verbosity verbosity = Verbosity::Normal; // --quiet, --verbose
    bool yes = false; // --yes: no question before a lasting change
    unsigned timeoutMs = 0; // --timeout SECONDS; 0 leaves each exchange its own
    bool help = false; // --help: of the command when one is named, else of the tool
    bool version = false;
    std::string command;
    std::vector<std::string> arguments; // everything else, in order
};

// What the environment may say of the printer; an unset variable is empty.
struct PrinterEnvironment {
    std::string ip; // CORVANTA_IP
    std::string usb; // CORVANTA_USB
    std::string port; // CORVANTA_PORT
};
PrinterEnvironment printerEnvironment();

// Throws UsageError when the global options contradict each other or lack a
// value. The environment names the printer only where the options do not.
GlobalOptions parseCommandLine(
    const std::vector<std::string>& words, const PrinterEnvironment& environment = {});

// What follows an option, for the parser and for the completion scripts.
enum class OptionValue {
    None, // a flag
    Word, // a number, an address, a text: nothing to complete
    File, // a file name
    Choice, // one of the words in `choices`
    Targets, // a range of addresses or a file of them
};

// One option; those with a value are "--name VALUE" or "--name=VALUE".
struct OptionSpec {
    const char* name;
    OptionValue value = OptionValue::None;
    const char* choices = ""; // for Choice: the words, separated by spaces

    bool takesValue() const { return value != OptionValue::None; }
};

// The options that stand before or after any command (--ip, --json, ...).
const std::vector<OptionSpec>& globalOptions();

// "HOST" or "HOST:PORT", as --ip takes it, into the options; throws
// UsageError naming `what` (where the text came from) when it names no printer.
void choosePrinterAddress(GlobalOptions& options, const std::string& text, const std::string& what);

struct CommandArguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool has(const std::string& name) const { return flags.count(name) || values.count(name); }
    std::string value(const std::string& name) const;
};

// Throws UsageError for an option the command does not know (naming the
// nearest one it does know, or a global option) or a missing value.
CommandArguments parseCommandArguments(
    const std::vector<std::string>& words, const std::vector<OptionSpec>& accepted);

// A whole decimal number within [minimum, maximum]; throws UsageError naming the option otherwise.
// " Did you mean "WORD"?" for the nearest of `candidates` within two edits; empty when none is.
std::string nearestSuggestion(const std::string& word, const std::vector<std::string>& candidates);

long parseWholeNumber(const std::string& text, long minimum, long maximum, const std::string& what);
