// The tables of cases both front ends share with the layer: read from the
// JSON files in cases/, so the window's tests, the tool's tests and the
// layer's own test hold one list of inputs and the sentence each earns.
#pragma once

#include "printer_facts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <sys/stat.h>

#ifndef OPERATION_CASES_DIR
#error "OPERATION_CASES_DIR names the folder of the case files"
#endif

// The "cases" array of cases/<fileName>; empty when the file cannot be read.
inline QJsonArray operationCases(const QString& fileName)
{
    QFile file(QStringLiteral(OPERATION_CASES_DIR "/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cases")).toArray();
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
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    }
    return path;
}
