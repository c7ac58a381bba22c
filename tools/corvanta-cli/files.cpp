#include "files.h"

#include "exit_status.h"
#include "output.h"

#include "upload_file_check.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Links named in UTF-8 to files whose names are not, in a private folder
// (mode 0700) removed when the tool exits.
std::string aliasFolder;
std::vector<std::string> aliases;

void removeAliases()
{
    for (const std::string& alias : aliases)
        ::unlink(alias.c_str());
    if (!aliasFolder.empty())
        ::rmdir(aliasFolder.c_str());
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char here[4096];
    return ::getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

} // namespace

QString filePath(const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() == bytes)
        return decoded;
    // Qt turns bytes that are not UTF-8 into U+FFFD and would then name
    // another file. A link under the decoded name (so the extension and the
    // message still read right) leads the operations to the file itself.
    if (aliasFolder.empty()) {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern
            = std::string(temporary && *temporary ? temporary : "/tmp") + "/corvanta-cli-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return decoded;
        aliasFolder = pattern;
        std::atexit(removeAliases);
    }
    const QString name = decoded.mid(decoded.lastIndexOf('/') + 1);
    const std::string alias
        = aliasFolder + "/" + std::to_string(aliases.size()) + "-" + name.toUtf8().toStdString();
    if (::symlink(absolute(path).c_str(), alias.c_str()) != 0)
        return decoded;
    aliases.push_back(alias);
    return QString::fromStdString(alias);
}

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

SavedOutput::SavedOutput(const std::string& path, FileAccess access, bool json)
{
    if (path == "-") {
        if (json)
            throw UsageError("--json and -o - would both write to standard output; name a file with -o.");
        return;
    }
    file = std::make_unique<OutputFile>(filePath(path), access);
    QString problem;
    if (!file->open(&problem))
        throw UsageError(fromQString(problem));
}

void SavedOutput::commit(const char* data, std::size_t size)
{
    if (file) {
        QString problem;
        if (!file->commit(data, qint64(size), &problem))
            throw UsageError(fromQString(problem));
        return;
    }
    if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0)
        throw UsageError(std::string("Cannot write to standard output: ") + std::strerror(errno) + ".");
}
