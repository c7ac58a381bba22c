// Files a user might pick by mistake, for the pages that send files: each row
// names the case and builds the path in a scratch folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

struct BadFile {
    const char* name;
    std::function<QString(const QTemporaryDir&)> make;
};

inline QList<BadFile> badFiles()
{
    return {
        { "missing", [](const QTemporaryDir& dir) { return dir.filePath("missing.bin"); } },
        { "empty path", [](const QTemporaryDir&) { return QString(); } },
        { "a folder", [](const QTemporaryDir& dir) { return dir.path(); } },
        { "empty file",
            [](const QTemporaryDir& dir) {
                QFile file(dir.filePath("empty.bin"));
                file.open(QIODevice::WriteOnly);
                return file.fileName();
            } },
        { "over 100 MiB",
            [](const QTemporaryDir& dir) {
                // Sparse: costs no disk space.
                QFile file(dir.filePath("huge.bin"));
                file.open(QIODevice::WriteOnly);
                file.resize(104857600 + 1);
                return file.fileName();
            } },
    };
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}
