// A path from the command line as a Qt file name, on Windows. The words of
// the command line arrive as UTF-16 and are kept as UTF-8 (command_words.h),
// so every name decodes to the file it names; Qt opens it by its wide name.
#include "files.h"

QString filePath(const std::string& path)
{
    return QString::fromUtf8(path.data(), int(path.size()));
}

SavePath savePath(const std::string& path)
{
    return { filePath(path), {}, {} };
}

bool renameSaved(const SavePath&, std::string&)
{
    return true;
}
