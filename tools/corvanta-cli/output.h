// Where results and complaints go: results on stdout (text for people, JSON
// with --json), every complaint on stderr as one line.
//
// With --json a run writes exactly one document (a watch writes one per
// line), and every document carries "schema": JsonSchemaVersion. A command's
// result is held until the run ends, so that a failure can still be told in
// that same document, under "error".
#pragma once

#include "error_record.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <string>

// Raised whenever a key changes meaning or a value its type.
constexpr int JsonSchemaVersion = 1;

enum class Verbosity { Quiet, Normal, Verbose };

class Output {
public:
    explicit Output(bool json, Verbosity verbosity = Verbosity::Normal)
        : jsonMode(json)
        , verbosityLevel(verbosity)
    {
    }

    bool json() const { return jsonMode; }
    Verbosity verbosity() const { return verbosityLevel; }
    // One line of human-readable output.
    void line(const std::string& text) const;
    // A progress note on stderr; --quiet silences it.
    void progress(const std::string& text) const;
    // The command's result, written when the run ends (see finish).
    void document(const QJsonObject& result);
    // One reading of a watch, on a single line at once; a failure that ends
    // the watch is then one line too.
    void stream(const QJsonObject& reading);
    // Readings of a watch reach a pipe as they are taken.
    void flush() const;
    // Writes the held result; with a failing status and --json, under an
    // "error" member that says why (`message`, `printerError`: the printer's
    // error record that made the command fail, empty when none did).
    void finish(int status, const std::string& message, const std::string& printerError);

private:
    bool jsonMode;
    Verbosity verbosityLevel;
    bool streaming = false;
    std::optional<QJsonObject> result;
};

// Flushes standard output; false, with the reason on stderr, when what the
// run wrote there did not all arrive (a full disk, a closed pipe).
bool finishStandardOutput();
// The document a run writes with --json when it is stopped by a signal,
// ready to be written from the signal handler: compact, on one line.
std::string interruptedDocument(const std::string& message);

// "corvanta-cli: <message>" on stderr.
void complain(const std::string& message);
// The last line complain() wrote: the sentence a failing run ends with.
const std::string& lastComplaint();

// Control characters as \xNN, so that a printer's text cannot move the
// cursor or rewrite a terminal.
std::string printable(const std::string& text);

QJsonValue jsonText(const std::string& text);
// A printer's value with its type: null when the printer gave none, true and
// false for flags, a number for a whole number written as JSON would write it
// (so that the number prints back to the same text), a string otherwise.
QJsonValue jsonValue(const std::string& text);
std::string fromQString(const QString& text);

// The printer's error record on one line, "2001 Setting refused: ..."
// (ErrorRecord::oneLine), for the tool's warnings and findings.
std::string describeError(const std::string& record);
// {"code", "brief", "detail", "retry-allowed", "cancel-allowed"}, the code a
// number when it is one, as every printer value in the tool's JSON.
QJsonObject errorRecordJson(const ErrorRecord& record);
