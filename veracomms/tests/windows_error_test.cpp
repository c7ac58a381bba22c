// The error numbers a caller sees come from the public header's errno
// contract; these are the Windows codes an open or a connection meets.
#include "windows_errors.h"
#include "winsock_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <windows.h>
#include <winsock2.h>

namespace Kestrum {
namespace {

// One row type serves both suites. The code is unsigned long, as Windows system errors are;
// Winsock codes are int and are cast back where they are used.
struct ErrorCase {
    const char* label;
    unsigned long code;
    int expected;
};

class WinsockErrors : public testing::TestWithParam<ErrorCase> { };

TEST_P(WinsockErrors, MapToTheErrnoTheHeaderPromises)
{
    EXPECT_EQ(errnoFromWinsockError(static_cast<int>(GetParam().code)), GetParam().expected);
}

// Two codes may share an errno: a host that is down reports EHOSTUNREACH just like an unreachable
// one. The unlisted 99999 has to come out as EIO, so that an unknown failure is never mistaken for
// the 0 of success.
INSTANTIATE_TEST_SUITE_P(Windows, WinsockErrors,
    testing::Values(ErrorCase { "None", 0, 0 }, ErrorCase { "Refused", WSAECONNREFUSED, ECONNREFUSED },
        ErrorCase { "TimedOut", WSAETIMEDOUT, ETIMEDOUT },
        ErrorCase { "HostUnreachable", WSAEHOSTUNREACH, EHOSTUNREACH },
        ErrorCase { "HostDown", WSAEHOSTDOWN, EHOSTUNREACH },
        ErrorCase { "NetUnreachable", WSAENETUNREACH, ENETUNREACH },
        ErrorCase { "Reset", WSAECONNRESET, ECONNRESET }, ErrorCase { "Invalid", WSAEINVAL, EINVAL },
        ErrorCase { "NotStarted", WSANOTINITIALISED, ENETDOWN }, ErrorCase { "Unknown", 99999, EIO }),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

class SystemErrors : public testing::TestWithParam<ErrorCase> { };

TEST_P(SystemErrors, MapToTheErrnoTheHeaderPromises)
{
    EXPECT_EQ(errnoFromWindowsError(GetParam().code), GetParam().expected);
}

// A device held by another program (EBUSY) must stay distinct from one the user may not open
// (EACCES). ERROR_CRC is a real code that stands here for those without an errno of their own,
// which fall back to EIO.
INSTANTIATE_TEST_SUITE_P(Windows, SystemErrors,
    testing::Values(ErrorCase { "None", ERROR_SUCCESS, 0 },
        ErrorCase { "NoSuchDevice", ERROR_FILE_NOT_FOUND, ENOENT },
        ErrorCase { "Denied", ERROR_ACCESS_DENIED, EACCES },
        ErrorCase { "HeldElsewhere", ERROR_SHARING_VIOLATION, EBUSY },
        ErrorCase { "Unplugged", ERROR_DEVICE_NOT_CONNECTED, ENODEV },
        ErrorCase { "Unknown", ERROR_CRC, EIO }),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace Kestrum
