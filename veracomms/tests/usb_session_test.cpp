/*
 * Runs USB sessions against a pseudo-terminal: the code under test opens the slave path as its
 * device, while the test plays the printer on the master side. Input is written to the master and,
 * where timing matters, waited for until it is pending on the slave; output is collected from the
 * master and compared byte for byte. The open tests use paths that must fail and check the errno
 * left behind, one of them in a child process without privileges.
 */
#include "frame_peer.h"
#include "usb_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Kestrum {
namespace {

// Collects output until count bytes have come or five seconds have passed. On a timeout it returns
// what it has, so the caller's comparison fails and shows the partial bytes.
std::string readMaster(const Pty& pty, std::size_t count)
{
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        bytes += pty.drainMaster();
        ::poll(nullptr, 0, 1);
    }
    return bytes;
}

// A failed assertion leaves only this helper; the calling test carries on.
void writeMaster(const Pty& pty, const std::vector<std::uint8_t>& bytes)
{
    ASSERT_EQ(::write(pty.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(UsbSession, StaleReplyIsDiscardedAtOpen)
{
    Pty pty;
    const auto stale = settingsReply("get-response", { { "id-model-name", "stale" } });
    writeMaster(pty, stale);
    // The old reply must have reached the slave side before the open, or it could arrive after the
    // session has discarded its input.
    ASSERT_TRUE(pty.waitForPending(static_cast<int>(stale.size())));

    FramePeer peer([](const Command&) {
        return PeerReply { settingsReply("get-response", { { "id-model-name", "fresh" } }) };
    });
    peer.serve(pty.master);
    Comms comms;
    auto printer = comms.getUsbPrinter(pty.slavePath);
    ASSERT_NE(printer, nullptr);
    // The reply fills in the empty value, so a leftover frame taken for the answer would show up
    // as "stale".
    KeyValStore settings { { "id-model-name", "" } };
    std::string error;
    ASSERT_TRUE(printer->readSettings(settings, error, 0));
    EXPECT_EQ(settings.at("id-model-name"), "fresh");
}

TEST(UsbSession, ByteReadsAreServedFromTheReadAheadBuffer)
{
    Pty pty;
    UsbSession session(pty.slavePath);
    ASSERT_TRUE(session.isOpen());
    const auto frame = settingsReply("get-response", { { "id-model-name", std::string(500, 'm') } });
    writeMaster(pty, frame);
    // With only part of the frame pending, a correct session could need a second device read and
    // fail the count below.
    ASSERT_TRUE(pty.waitForPending(static_cast<int>(frame.size())));

    Command command;
    ASSERT_TRUE(receive(session, command));
    EXPECT_EQ(command.document.child("prn").child("get-response").child("param").text().get(),
        std::string(500, 'm'));
    // However many pieces receive asks for, one read of the device has to cover the whole frame of
    // more than 500 bytes.
    EXPECT_EQ(session.deviceReads(), 1u);
}

TEST(UsbSession, TimedOutReadFailsPromptlyAndTheSessionStaysUsable)
{
    Pty pty;
    UsbSession session(pty.slavePath);
    ASSERT_TRUE(session.setReadTimeout(100));
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.read(&byte, 1));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 10 ms for timer rounding, the upper one allows for a loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));

    writeMaster(pty, { 'k' });
    // The longer timeout keeps a slow delivery of the byte from failing the test.
    ASSERT_TRUE(session.setReadTimeout(5000));
    EXPECT_TRUE(session.read(&byte, 1));
    EXPECT_EQ(byte, 'k');
}

TEST(UsbSession, WritesReachTheDeviceUnchanged)
{
    Pty pty;
    UsbSession session(pty.slavePath);
    ASSERT_TRUE(session.setWriteTimeout(5000));
    // Bytes a terminal would translate or swallow without raw mode.
    const std::string bytes("\r\n\x03\x04\x11\x13\x7f\0end", 11);
    // The text holds a NUL after seven bytes, so its length of 11 is given explicitly; without it
    // the string would end there.
    ASSERT_TRUE(session.write(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(readMaster(pty, bytes.size()), bytes);
}

// A count of zero succeeds without touching an open device, but still fails on one that did not
// open.
TEST(UsbSession, ZeroCountsNeedAnOpenDeviceOnly)
{
    Pty pty;
    UsbSession open(pty.slavePath);
    UsbSession closed("/nonexistent/usb/lp0");
    char byte = 0;
    EXPECT_TRUE(open.read(&byte, 0));
    EXPECT_TRUE(open.write(&byte, 0));
    EXPECT_EQ(open.deviceReads(), 0u);
    EXPECT_FALSE(closed.write(&byte, 0));
    EXPECT_FALSE(closed.read(&byte, 1));
}

struct OpenCase {
    const char* name;
    // A std::string, because the regular file's path is put together at run time.
    std::string path;
    int error;
};

class UsbOpenFailure : public ::testing::TestWithParam<OpenCase> { };

TEST_P(UsbOpenFailure, ReportsWhyTheDeviceDidNotOpen)
{
    Comms comms;
    EXPECT_EQ(comms.getUsbPrinter(GetParam().path), nullptr);
    EXPECT_EQ(lastOpenError(), GetParam().error);
}

// Every test process makes the file as it starts (the table below is built
// then), so each process has its own and removes it as it ends: a shared one
// would be emptied under a test that reads it while another process starts.
std::string regularFile()
{
    // The path's initializer runs before the constructor body, so the name is ready when the file
    // is written.
    struct ScratchFile {
        ScratchFile()
        {
            std::ofstream(path) << "contents that must survive";
        }
        ~ScratchFile() { std::remove(path.c_str()); }
        const std::string path
            = ::testing::TempDir() + "not_a_device." + std::to_string(::getpid()) + ".txt";
    };
    // Built on the first call and removed at process exit; later calls return the same path.
    static const ScratchFile file;
    return file.path;
}

// A regular file can be opened but is no device, hence ENODEV, whereas a directory is refused with
// EISDIR.
INSTANTIATE_TEST_SUITE_P(Paths, UsbOpenFailure,
    ::testing::Values(OpenCase { "Missing", "/dev/usb/lp-none", ENOENT },
        OpenCase { "RegularFile", regularFile(), ENODEV }, OpenCase { "Directory", "/tmp", EISDIR }),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(UsbOpen, RegularFileIsLeftUntouched)
{
    const std::string path = regularFile();
    Comms comms;
    EXPECT_EQ(comms.getUsbPrinter(path), nullptr);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "contents that must survive");
}

// Root opens any device, so the refusal is checked in a child that gives up
// its privileges first.
TEST(UsbOpen, PermissionDeniedIsToldApartFromMissing)
{
    Pty pty;
    ASSERT_EQ(::chmod(pty.slavePath.c_str(), 0600), 0);
    // An ordinary user owns the terminal, so mode 0600 would still let it in; removing all
    // permissions gives the refusal without a child.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(pty.slavePath.c_str(), 0), 0);
        UsbSession session(pty.slavePath);
        EXPECT_FALSE(session.isOpen());
        EXPECT_EQ(session.openError(), EACCES);
        EXPECT_EQ(lastOpenError(), EACCES);
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups and group id go first, since after setuid the process may no longer change them.
        // Exit code 2 marks a failed drop, 1 a wrong result.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        UsbSession session(pty.slavePath);
        ::_exit(!session.isOpen() && session.openError() == EACCES && lastOpenError() == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace Kestrum
