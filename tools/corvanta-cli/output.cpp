#include "output.h"

#include "error_record.h"
#include "exit_status.h"
#include "system_error.h"

#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <regex>

namespace {

std::string lastComplaintText;

// A "schema" already in the object is replaced. Indented JSON ends with a newline and compact JSON
// does not, hence the check.
void write(const QJsonObject& object, QJsonDocument::JsonFormat format)
{
    QJsonObject document = object;
    document.insert("schema", JsonSchemaVersion);
    QByteArray bytes = QJsonDocument(document).toJson(format);
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    std::cout << bytes.toStdString() << std::flush;
}

} // namespace

void Output::line(const std::string& text) const
{
    std::cout << text << '\n';
}

void Output::progress(const std::string& text) const
{
    // Goes through complain(), so a progress note also becomes the last complaint.
    if (verbosityLevel != Verbosity::Quiet)
        complain(text);
}

void Output::document(const QJsonObject& value)
{
    result = value;
}

void Output::stream(const QJsonObject& reading)
{
    streaming = true;
    write(reading, QJsonDocument::Compact);
}

void Output::flush() const
{
    std::cout << std::flush;
}

void Output::finish(int status, const std::string& message, const std::string& printerError)
{
    if (!jsonMode)
        return;
    if (status == 0) {
        if (result)
            write(*result, QJsonDocument::Indented);
        return;
    }
    QJsonObject document = result.value_or(QJsonObject {});
    document.insert("error",
        QJsonObject { { "exit", status }, { "message", jsonText(message) },
            { "printer-error",
                printerError.empty() ? QJsonValue() : errorRecordJson(ErrorRecord::parse(printerError)) } });
    write(document, streaming ? QJsonDocument::Compact : QJsonDocument::Indented);
}

bool finishStandardOutput()
{
    // The stream's flush hands the bytes to the C library, whose flush makes
    // the write that fails; either may be the one that sets errno.
    errno = 0;
    std::cout.flush();
    int error = errno;
    const bool flushed = std::fflush(stdout) == 0;
    if (error == 0)
        error = errno;
    if (flushed && !std::ferror(stdout) && std::cout.good())
        return true;
    complain(std::string("Cannot write to standard output: ")
        + (error != 0 ? systemErrorText(error) : std::string("the system refused the write")) + ".");
    return false;
}

std::string interruptedDocument(const std::string& message)
{
    QJsonObject document { { "error",
        QJsonObject { { "exit", ExitInterrupted }, { "message", jsonText(message) },
            { "printer-error", QJsonValue() } } } };
    document.insert("schema", JsonSchemaVersion);
    return QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

void complain(const std::string& message)
{
    // Flushed first, so that both streams keep their order when they share a terminal.
    std::cout << std::flush;
    lastComplaintText = printable(message);
    std::cerr << "corvanta-cli: " << lastComplaintText << '\n';
}

const std::string& lastComplaint()
{
    return lastComplaintText;
}

std::string printable(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because a signed char would make UTF-8 bytes negative and so smaller than
        // 0x20. A tab becomes \x09.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

QJsonValue jsonText(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QJsonValue jsonValue(const std::string& text)
{
    // At most 15 digits: every such number is exact in a double.
    static const std::regex wholeNumber("-?(0|[1-9][0-9]{0,14})");
    if (text.empty())
        return QJsonValue();
    if (text == "true" || text == "false")
        return text == "true";
    // "42" becomes a number; "007" stays a string, as does "-0", whose sign the conversion would
    // lose.
    if (text != "-0" && std::regex_match(text, wholeNumber))
        return double(std::stoll(text));
    return jsonText(text);
}

std::string fromQString(const QString& text)
{
    return text.toUtf8().toStdString();
}

std::string describeError(const std::string& record)
{
    return fromQString(ErrorRecord::parse(record).oneLine());
}

QJsonObject errorRecordJson(const ErrorRecord& record)
{
    return QJsonObject {
        { "code", jsonValue(fromQString(record.code)) },
        { "brief", record.brief },
        { "detail", record.detail },
        { "retry-allowed", record.retryAllowed },
        { "cancel-allowed", record.cancelAllowed },
    };
}
