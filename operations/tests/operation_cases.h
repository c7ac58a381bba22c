// The tables of cases that the layer, the window and the tool share (cases/
// *.json): each front end must refuse a case with the layer's sentence and
// send nothing.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#ifndef OPERATION_CASES_DIR
#error "OPERATION_CASES_DIR names the folder of the case tables"
#endif

inline QString operationCasesDir()
{
    return QStringLiteral(OPERATION_CASES_DIR);
}

inline QJsonArray operationCases(const QString& table)
{
    QFile file(QDir(operationCasesDir()).filePath(table + ".json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the case table %s", qPrintable(file.fileName()));
    return QJsonDocument::fromJson(file.readAll()).object().value("cases").toArray();
}

// The case's file in `dir`: written from its "text", left missing without one.
inline QString writtenCaseFile(const QTemporaryDir& dir, const QJsonObject& row)
{
    const QString path = dir.filePath(row.value("file").toString());
    if (row.contains("text")) {
        QFile file(path);
        const QByteArray bytes = row.value("text").toString().toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// A Glintmark case's picture, from the committed pictures.
inline QString glintmarkCaseFile(const QJsonObject& row)
{
    return QDir(operationCasesDir()).filePath("glintmark/" + row.value("file").toString());
}

// The sentence the case must be refused with; empty when it is sent.
inline QString expectedRefusal(const QJsonObject& row, const QString& path)
{
    return row.value("refusal").toString().replace("{path}", path);
}
