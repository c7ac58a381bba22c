/*
 * Opens the trace as a stream that owns its descriptor.
 */
#include "trace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::FILE* openTraceFile(const std::string& path)
{
    // Duplicated, so closing the trace leaves standard error open.
    const int descriptor = path == "-" ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)
                                       : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = ::fdopen(descriptor, "w");
    if (!file) {
        // close() may change errno, which the caller reads.
        const int error = errno;
        ::close(descriptor);
        errno = error;
    }
    return file;
}
