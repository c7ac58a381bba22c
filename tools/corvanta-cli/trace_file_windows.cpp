// A new file takes the access list of its folder, which in a user's own
// folders admits that user (and administrators) only. Binary mode, so the
// lines end as written, and the wide name, so every file name opens.
#include "trace_file.h"

#include <QString>

#include <cerrno>
#include <io.h>

std::FILE* openTraceFile(const std::string& path)
{
    if (path != "-")
        return ::_wfopen(QString::fromStdString(path).toStdWString().c_str(), L"wbN");
    const int descriptor = ::_dup(::_fileno(stderr));
    if (descriptor < 0)
        return nullptr;
    // Text mode, as everything else the tool writes on standard error.
    std::FILE* file = ::_fdopen(descriptor, "w");
    if (!file) {
        const int error = errno;
        ::_close(descriptor);
        errno = error;
    }
    return file;
}
