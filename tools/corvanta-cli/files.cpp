/*
 * Reads the files a command is given and writes the one it saves, turning each failure into a
 * UsageError. readBackupFile parses what readWholeFile returns. A SavedOutput opens its target on
 * construction and commit hands it all the data in one call; a null `file` stands for standard
 * output.
 */
#include "files.h"

#include "exit_status.h"
#include "output.h"
#include "standard_output.h"
#include "system_error.h"

#include "upload_file_check.h"

#include <cerrno>
#include <cstdio>

std::vector<std::uint8_t> readWholeFile(const std::string& path)
{
    QByteArray bytes;
    QString problem;
    if (!readUploadFile(filePath(path), bytes, problem))
        throw UsageError(fromQString(problem));
    return { bytes.begin(), bytes.end() };
}

BackupDocument readBackupFile(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    const Prepared<BackupDocument> backup
        = parseBackup(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())),
            QString::fromStdString(path));
    if (!backup.ready())
        throw UsageError(fromQString(backup.refusal));
    return backup.request;
}

SavedOutput::SavedOutput(const std::string& path, FileAccess access, bool json, const std::string& option)
{
    if (path == "-") {
        if (json)
            throw UsageError("--json and " + option
                + " - would both write to standard output; name a file with " + option + ".");
        // A text-mode stream on Windows would write each LF byte as CR LF and spoil binary data.
        keepStandardOutputBinary();
        return;
    }
    save = savePath(path);
    file = std::make_unique<OutputFile>(save.path, access);
    QString problem;
    if (!file->open(&problem))
        throw UsageError(save.finalName.empty()
                ? fromQString(problem)
                : "Cannot write \"" + printable(path) + "\": " + fromQString(problem));
}

void SavedOutput::commit(const char* data, std::size_t size)
{
    if (file) {
        QString problem;
        if (!file->commit(data, qint64(size), &problem))
            throw UsageError(fromQString(problem));
        std::string renameProblem;
        if (!renameSaved(save, renameProblem))
            throw UsageError(renameProblem);
        return;
    }
    // Buffered data may fail only when flushed, so both calls are checked.
    if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0)
        throw UsageError(std::string("Cannot write to standard output: ") + systemErrorText(errno) + ".");
}
