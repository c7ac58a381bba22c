// The tables of cases that the layer, the window and the tool share (cases/
// *.json): each front end must refuse a case with the layer's sentence and
// send nothing, and the three tests read one list of inputs.
#pragma once

#include "printer_facts.h"
#include "test_platform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <string>

#ifndef OPERATION_CASES_DIR
#error "OPERATION_CASES_DIR names the folder of the case tables"
#endif

inline QString operationCasesDir()
{
    return QStringLiteral(OPERATION_CASES_DIR);
}

// The array `kind` ("cases", or "refused" in the tables that list accepted
// inputs apart) of cases/<table>.json.
inline QJsonArray operationCases(const QString& table, const QString& kind = QStringLiteral("cases"))
{
    QFile file(QDir(operationCasesDir()).filePath(table + ".json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the case table %s", qPrintable(file.fileName()));
    return QJsonDocument::fromJson(file.readAll()).object().value(kind).toArray();
}

// One test row per case of `table`, named by the case, its whole object in
// the column "row".
inline void addCaseRows(const QString& table)
{
    QTest::addColumn<QJsonObject>("row");
    for (const QJsonValue& row : operationCases(table))
        QTest::newRow(qPrintable(row["name"].toString())) << row.toObject();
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

// The sentence the case must be refused with, with {path} left in; empty
// when it is sent. A platform may word a refusal of its own.
inline QString caseRefusal(const QJsonObject& row)
{
    const QString key = platformRefusalKey();
    return row.value(row.contains(key) ? key : QStringLiteral("refusal")).toString();
}

// The sentence the case must be refused with; empty when it is sent.
inline QString expectedRefusal(const QJsonObject& row, const QString& path)
{
    return caseRefusal(row).replace("{path}", path);
}

// A setting case's value: "valueHex" holds bytes that are no text.
inline std::string caseSettingValue(const QJsonObject& row)
{
    if (row.contains(QLatin1String("valueHex")))
        return QByteArray::fromHex(row.value(QLatin1String("valueHex")).toString().toLatin1()).toStdString();
    return row.value(QLatin1String("value")).toString().toStdString();
}

// A case's "printer" settings as the facts the front ends would read.
inline PrinterFacts caseFacts(const QVariantMap& printer)
{
    Kestrum::KeyValStore settings;
    for (auto it = printer.begin(); it != printer.end(); ++it)
        settings[it.key().toStdString()] = it.value().toString().toStdString();
    return printerFactsFrom(settings);
}

inline QStringList caseTracks(const QJsonObject& c)
{
    QStringList tracks;
    for (const QJsonValue& track : c.value(QStringLiteral("tracks")).toArray())
        tracks << track.toString();
    return tracks;
}

// The magnetic write cases as test rows: the track texts, the format, the
// printer's settings and the sentence.
inline void addMagWriteCaseRows()
{
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<bool>("jis2");
    QTest::addColumn<bool>("autoSentinels");
    QTest::addColumn<QVariantMap>("printerSettings");
    QTest::addColumn<QString>("refusal");
    const QJsonArray cases = operationCases(QStringLiteral("mag_write"));
    QVERIFY(!cases.isEmpty());
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        QTest::newRow(qPrintable(c.value("name").toString()))
            << caseTracks(c) << c.value("jis2").toBool(false) << c.value("autoSentinels").toBool(true)
            << c.value("printer").toObject().toVariantMap() << caseRefusal(c);
    }
}

// Makes the file an image print case names in `folder` (a test's temporary
// folder) and returns its path; "missing" names a file that is not there.
inline QString imageCaseFile(const QDir& folder, const QString& kind)
{
    const QString path
        = folder.filePath(kind == QLatin1String("fifo") ? kind : kind + QStringLiteral(".png"));
    if (QFileInfo::exists(path) || kind == QLatin1String("missing"))
        return path;
    if (kind == QLatin1String("picture")) {
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(path, "PNG");
    } else if (kind == QLatin1String("large")) {
        // Below the pixel limit, but decoded larger than Qt's own default
        // allocation limit of 128 MiB (33 million pixels of 4 bytes).
        QImage large(7000, 7000, QImage::Format_RGB32);
        large.fill(Qt::darkCyan);
        large.save(path, "PNG");
    } else if (kind == QLatin1String("huge")) {
        // Small on disk, 80 million pixels once decoded.
        QImage huge(10000, 8000, QImage::Format_Mono);
        huge.fill(0);
        huge.save(path, "PNG");
    } else if (kind == QLatin1String("text")) {
        QFile text(path);
        if (text.open(QIODevice::WriteOnly))
            text.write("not a picture\n");
    } else if (kind == QLatin1String("fifo")) {
        return makeNonFile(path);
    }
    return path;
}
