#include "file_session.h"

#include "open_error.h"

#include <cerrno>

namespace Kestrum {

FileSession::FileSession(const std::string& fileName)
{
    errno = 0;
    stream.open(fileName, std::ios::binary | std::ios::out | std::ios::trunc);
    open = stream.good();
    recordOpenError(open ? 0 : (errno != 0 ? errno : EIO));
}

bool FileSession::read(char*, int)
{
    return false;
}

bool FileSession::write(const char* data, int count)
{
    if (count < 0)
        return false;
    // Flushed at once so that a full disk fails this write instead of being
    // lost when the stream closes.
    stream.write(data, count);
    stream.flush();
    return stream.good();
}

bool FileSession::setReadTimeout(unsigned)
{
    return true;
}

bool FileSession::setWriteTimeout(unsigned)
{
    return true;
}

} // namespace Kestrum
