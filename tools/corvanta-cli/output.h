// Where results and complaints go: results on stdout (text for people, JSON
// with --json), every complaint on stderr as one line.
#pragma once

#include <QJsonValue>

#include <string>

class Output {
public:
    explicit Output(bool json)
        : jsonMode(json)
    {
    }

    bool json() const { return jsonMode; }
    // One line of human-readable output.
    void line(const std::string& text) const;
    // A JSON document, indented, or on a single line for streams of readings.
    void document(const QJsonValue& value, bool compact = false) const;
    // Readings of a watch reach a pipe as they are taken.
    void flush() const;

private:
    bool jsonMode;
};

// "corvanta-cli: <message>" on stderr.
void complain(const std::string& message);

// Control characters as \xNN, so that a printer's text cannot move the
// cursor or rewrite a terminal.
std::string printable(const std::string& text);

QJsonValue jsonText(const std::string& text);
std::string fromQString(const QString& text);
