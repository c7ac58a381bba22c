// What the tool's exit status tells a script, and the two ways a command is
// cut short before it can finish on its own terms.
#pragma once

#include <stdexcept>
#include <string>

enum ExitStatus : int {
    ExitOk = 0,
    ExitPrinterError = 1, // the printer answered and reported an error
    ExitBadUsage = 2, // the command line (or a file it names) cannot be used
    ExitExchangeFailed = 3, // no valid exchange with the printer
    ExitInterrupted = 130, // stopped by Ctrl-C, as a shell reports a job ended by SIGINT
};

// The command line cannot be used as given; the message says why and the
// command's usage follows it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command will not go ahead although its command line is right (a
// lasting change nobody confirmed): exit 2 with the reason, no usage.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The printer could not be opened or did not answer properly.
class ExchangeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
