// The printer's error record as one line for the activity log.
#pragma once

#include <QString>

// The record's fields are TAB-separated: code, brief description, detailed
// description, retry allowed, cancel allowed. The detailed description says
// what to do, so it is preferred; the brief one, then the text itself, stand
// in when it is missing.
inline QString errorRecordExplanation(const QString& record)
{
    for (int field : { 2, 1 }) {
        const QString text = record.section(QLatin1Char('\t'), field, field).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return record;
}
