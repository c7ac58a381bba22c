// The case tables the window's tests share with the operations layer's test
// and the tool's test: a refusal the window shows must be the tool's sentence.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <string>

inline QJsonArray sharedCases(const char* file, const char* kind)
{
    QFile cases(QStringLiteral(SHARED_CASES_FOLDER "/") + QLatin1String(file));
    if (!cases.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", file);
    return QJsonDocument::fromJson(cases.readAll()).object().value(QLatin1String(kind)).toArray();
}

// A setting case's value: "valueHex" holds bytes that are no text.
inline std::string sharedCaseValue(const QJsonObject& testCase)
{
    if (testCase.contains(QLatin1String("valueHex")))
        return QByteArray::fromHex(testCase.value(QLatin1String("valueHex")).toString().toLatin1())
            .toStdString();
    return testCase.value(QLatin1String("value")).toString().toStdString();
}
