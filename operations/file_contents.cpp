/*
 * Gets a checked file's bytes into memory, either as a vector the caller owns or behind a
 * FileBytes object. FileBytes tries a memory mapping first and falls back to the same
 * size-verified read that the vector version uses. Both open the file through CheckedUploadFile,
 * whose size is the reference for that read.
 */
#include "file_contents.h"

#include <QCoreApplication>

namespace {

// Reads exactly the size the check found: a file that grew or shrank since is
// refused rather than sent cut short or longer than checked.
bool readChecked(CheckedUploadFile& checked, std::vector<std::uint8_t>& contents, QString* problem)
{
    // The spare byte reveals growth: a file checked at 10 bytes gets room for 11, and filling all
    // 11 fails the comparison below.
    contents.resize(std::size_t(checked.size()) + 1);
    std::size_t filled = 0;
    while (filled < contents.size()) {
        const qint64 got = checked.file().read(
            reinterpret_cast<char*>(contents.data() + filled), qint64(contents.size() - filled));
        // Zero is the end of the file and a negative result an error; the test after the loop
        // tells them apart.
        if (got <= 0)
            break;
        filled += std::size_t(got);
    }
    if (checked.file().error() == QFileDevice::NoError && qint64(filled) == checked.size()) {
        contents.resize(filled);
        return true;
    }
    *problem = QCoreApplication::translate("UploadFileCheck",
        "Selected file \"%1\" couldn't be read completely. Check that nothing else is writing it.")
                   .arg(checked.file().fileName());
    contents.clear();
    return false;
}

} // namespace

namespace FileContents {

bool read(const QString& path, std::vector<std::uint8_t>& contents, QString* problem)
{
    contents.clear();
    CheckedUploadFile checked;
    return checked.open(path, problem) && readChecked(checked, contents, problem);
}

} // namespace FileContents

FileBytes::~FileBytes()
{
    // Runs before the member holding the file is destroyed, so the file object still exists for
    // the unmapping.
    if (mapped)
        checked.file().unmap(mapped);
}

bool FileBytes::open(const QString& path, QString* problem)
{
    if (!checked.open(path, problem))
        return false;
    length = checked.size();
    mapped = checked.file().map(0, length);
    if (mapped)
        return true;
    if (!readChecked(checked, copy, problem))
        return false;
    length = qint64(copy.size());
    return true;
}

const char* FileBytes::data() const
{
    // The pointer refers to memory this object holds, so it must not be used after the object is
    // gone.
    return mapped ? reinterpret_cast<const char*>(mapped) : reinterpret_cast<const char*>(copy.data());
}
