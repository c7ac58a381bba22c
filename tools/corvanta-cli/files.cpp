#include "files.h"

#include "exit_status.h"
#include "output.h"

#include "upload_file_check.h"

std::vector<std::uint8_t> readWholeFile(const std::string& path)
{
    QByteArray bytes;
    QString problem;
    if (!readUploadFile(QString::fromStdString(path), bytes, problem))
        throw UsageError(fromQString(problem));
    return { bytes.begin(), bytes.end() };
}

std::unique_ptr<QSaveFile> openOutputFile(const std::string& path)
{
    auto file = std::make_unique<QSaveFile>(QString::fromStdString(path));
    if (!file->open(QIODevice::WriteOnly))
        throw UsageError("Cannot write \"" + path + "\": " + fromQString(file->errorString()) + ".");
    return file;
}

void commitOutputFile(QSaveFile& file, const char* data, std::size_t size)
{
    if (file.write(data, qint64(size)) != qint64(size) || !file.commit())
        throw UsageError("Cannot write \"" + fromQString(file.fileName())
            + "\": " + fromQString(file.errorString()) + ".");
}
