// The printer's error record: the text of a reply's error element, fields
// separated by TAB (code, brief description, detailed description, retry
// allowed, cancel allowed); empty when there is no error. Fields may be
// missing from the end; retry and cancel count as allowed when not empty.
#pragma once

#include <QJsonObject>

#include <string>

struct ErrorRecord {
    std::string code;
    std::string brief;
    std::string detail;
    bool retryAllowed = false;
    bool cancelAllowed = false;
};

ErrorRecord decodeErrorRecord(const std::string& text);

// "2001 Setting refused: Values left unchanged: ..." on one line.
std::string describeError(const std::string& text);

QJsonObject errorRecordJson(const ErrorRecord& record);
