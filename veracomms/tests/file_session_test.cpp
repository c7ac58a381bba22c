/*
 * Checks the printer that writes to a file: opening empties it, raw bytes arrive unchanged, and a
 * command that needs a reply fails once its request is written. The fixture puts old text in the
 * file before each test and removes the file afterwards. Contents are reread while the printer is
 * still open, so the tests rely on writes being visible without a close.
 */
#include "file_session.h"
#include "frame_peer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace Kestrum {
namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FilePrinter : public ::testing::Test {
protected:
    // A file of the test's own: tests run side by side in separate processes.
    void SetUp() override
    {
        path = ::testing::TempDir() + "file_printer."
            + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".prn";
        std::ofstream(path) << "old contents that must go";
    }
    void TearDown() override { std::remove(path.c_str()); }
    std::string path;
    Comms comms;
};

TEST_F(FilePrinter, OpeningTruncatesAndRawBytesArriveUnchanged)
{
    auto printer = comms.getFilePrinter(path);
    ASSERT_NE(printer, nullptr);
    // The length is given because the constructor would otherwise stop at the NUL; 3 + 1 + 5 + 2
    // makes 11.
    const std::string bytes("raw\0bytes\r\n", 11);
    ASSERT_TRUE(printer->write(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(contents(path), bytes);
}

TEST_F(FilePrinter, CommandsThatNeedAReplyFailAfterWritingTheRequest)
{
    auto printer = comms.getFilePrinter(path);
    ASSERT_NE(printer, nullptr);
    KeyValStore settings { { "id-model-name", "" } };
    std::string error = "untouched";
    EXPECT_FALSE(printer->readSettings(settings, error, 0));
    EXPECT_EQ(error, "untouched");
    EXPECT_NE(contents(path).find("<get><param id=\"id-model-name\"/></get>"), std::string::npos);

    FileSession session(path);
    char byte = 'q';
    // A failed read must also leave the caller's buffer alone.
    EXPECT_FALSE(session.read(&byte, 1));
    EXPECT_EQ(byte, 'q');
}

TEST_F(FilePrinter, UncreatableFileOpensNoPrinter)
{
    EXPECT_EQ(comms.getFilePrinter(::testing::TempDir() + "no-such-folder/out.prn"), nullptr);
    EXPECT_EQ(lastOpenError(), ENOENT);
}

} // namespace
} // namespace Kestrum
