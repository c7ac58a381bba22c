// A path from the command line as a Qt file name, on Linux and BSD, where a
// name is bytes that need not be UTF-8.
#include "files.h"

#include "output.h"
#include "system_error.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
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

SavePath savePath(const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    struct stat existing { };
    // A name Qt can spell, or a pipe or device written into in place (the
    // link in filePath leads there), needs no stand-in.
    if (QString::fromUtf8(bytes).toUtf8() == bytes
        || (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)))
        return { filePath(path), {}, {} };
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    static int count = 0;
    const std::string name
        = ".corvanta-cli-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".part";
    return { filePath(folder) + "/" + QString::fromStdString(name), folder + "/" + name, path };
}

bool renameSaved(const SavePath& save, std::string& problem)
{
    if (save.finalName.empty() || ::rename(save.standIn.c_str(), save.finalName.c_str()) == 0)
        return true;
    const int error = errno;
    ::unlink(save.standIn.c_str());
    problem = "Cannot write \"" + printable(save.finalName) + "\": " + systemErrorText(error) + ".";
    return false;
}
