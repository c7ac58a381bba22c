/*
 * Gives callers a file's bytes either as a vector or as a view that is memory-mapped where
 * possible. Both ways share one opening step, which words the reason for a failure. The view falls
 * back to the vector reader for pipes, empty files and files that cannot be mapped, so callers
 * need not know which one they got.
 */
#include "file_contents.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("Worker", source);
}

// Writes through problem without a null check, so callers must pass a valid pointer. It is left
// alone on success.
bool openForReading(QFile& file, const QString& path, QString* problem)
{
    if (path.isEmpty()) {
        *problem = text("No file was chosen.");
        return false;
    }
    if (QFileInfo(path).isDir()) {
        *problem = text("Couldn't read \"%1\": it is a folder, not a file.").arg(path);
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = text("Couldn't open the file \"%1\": %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Drops a partly filled buffer so a failed read never hands out half a file. The constant false
// lets callers return the call directly.
bool failRead(const QFile& file, std::vector<std::uint8_t>& contents, QString* problem)
{
    *problem = text("Couldn't read the file \"%1\": %2.").arg(file.fileName(), file.errorString());
    contents.clear();
    return false;
}

} // namespace

namespace FileContents {

bool read(const QString& path, std::vector<std::uint8_t>& contents, QString* problem)
{
    QFile file;
    if (!openForReading(file, path, problem))
        return false;

    // The size is only a first guess: pipes report 0 and a file may grow
    // while it is read. The buffer grows only when bytes beyond the expected
    // end turn up, so a file of stable size is never moved in memory.
    contents.clear();
    contents.resize(std::size_t(file.isSequential() ? 0 : file.size()));
    std::size_t filled = 0;
    while (filled < contents.size()) {
        const qint64 got
            = file.read(reinterpret_cast<char*>(contents.data() + filled), qint64(contents.size() - filled));
        if (got < 0)
            return failRead(file, contents, problem);
        if (got == 0)
            break;
        filled += std::size_t(got);
    }
    // Trims the unused tail when the file turned out shorter than its reported size.
    contents.resize(filled);
    char more[64 * 1024];
    for (;;) {
        // For a file of stable size this first read returns 0 and confirms the end; for a pipe the
        // loop collects the whole content.
        const qint64 got = file.read(more, qint64(sizeof more));
        if (got < 0)
            return failRead(file, contents, problem);
        if (got == 0)
            return true;
        contents.insert(contents.end(), more, more + got);
    }
}

} // namespace FileContents

FileBytes::~FileBytes()
{
    if (mapped)
        file.unmap(mapped);
}

bool FileBytes::open(const QString& path, QString* problem)
{
    if (!openForReading(file, path, problem))
        return false;
    length = file.size();
    if (!file.isSequential() && length > 0) {
        mapped = file.map(0, length);
        if (mapped)
            return true;
    }
    // The fallback opens the path anew with its own QFile, so this handle is no longer needed.
    file.close();
    if (!FileContents::read(path, copy, problem))
        return false;
    length = qint64(copy.size());
    return true;
}

// The pointer is valid only while this object lives. For an empty file it may be null, so go by
// the length.
const char* FileBytes::data() const
{
    return mapped ? reinterpret_cast<const char*>(mapped) : reinterpret_cast<const char*>(copy.data());
}
