// The printer's error record, taken apart once for every front end: the text
// of a reply's error element, fields separated by TAB (code, brief
// description, detailed description, retry allowed, cancel allowed); empty
// when the printer holds no error. Fields may be missing from the end.
#pragma once

#include <QString>

#include <string>

struct ErrorRecord {
    QString text; // the record exactly as the printer sent it
    QString code;
    QString brief;
    QString detail;
    bool retryAllowed = false;
    bool cancelAllowed = false;

    static ErrorRecord parse(const QString& text);
    static ErrorRecord parse(const std::string& text) { return parse(QString::fromStdString(text)); }

    bool isEmpty() const { return text.isEmpty(); }

    // What went wrong in the printer's words: the detailed description says
    // what to do, so it is preferred; the brief one, then the text itself,
    // stand in when it is missing.
    QString explanation() const;

    // "1005 No card: There is no card in the printer." on one line, for the
    // tool's text output and the fleet's reports.
    QString oneLine() const;

    // A record that allows neither retry nor cancel refuses the command it
    // answers. Any other was left by a card job and stays until it is
    // cleared: it says nothing about the command that just ran.
    bool refusesCommand() const { return !isEmpty() && !retryAllowed && !cancelAllowed; }
};
