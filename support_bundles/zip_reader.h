// A careful reader of ZIP archives that come from outside (a support bundle
// someone sent, a printer's report): the whole archive is in memory and so
// is every file read from it; nothing is ever extracted to disk.
//
// An archive is refused whole, with a sentence naming what is wrong, when it
// is cut short or damaged (end record, headers, CRC), when it needs what this
// reader does not do (ZIP64, several disks, encryption, a method other than
// stored or deflated), when a file's name could climb out of a folder it
// were extracted to ("..", an absolute path, a backslash, a drive letter or
// any colon, control characters) or names a file twice (also in another
// case), and when it declares more files or bytes than the limits allow.
// Declared sizes are checked against the archive's real size and the limits
// before anything is allocated from them, so a small hostile file cannot
// make the reader allocate gigabytes.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct ZipLimits {
    int maxFiles = 64;
    qint64 maxFileSize = 64 * 1024 * 1024; // one file, uncompressed
    qint64 maxTotalSize = 256 * 1024 * 1024; // all files, uncompressed
};

struct ZipFile {
    QString name; // UTF-8 as stored; checked as described above
    QByteArray data;
    std::uint32_t crc = 0;
};

struct ZipContents {
    QString refusal; // empty when the archive was read
    std::vector<ZipFile> files; // in the order of the central directory

    bool ok() const { return refusal.isEmpty(); }
    // The file of that name, null when there is none.
    const ZipFile* find(const QString& name) const;
};

ZipContents readZip(const QByteArray& archive, const ZipLimits& limits = {});

// Why `name` may not stand in an archive; empty when it may.
QString zipNameProblem(const QString& name);
