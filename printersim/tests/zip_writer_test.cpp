/*
 * Builds archives in memory with ZipWriter, saves them to a temporary file and compares what unzip
 * and Python say about that file with what went in. The fixture owns one file per test: SetUp
 * creates it, save fills it, the commands given to run read it by name, and TearDown deletes it.
 */
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace printersim {
namespace {

// The archive is checked by the system's own unzip and by Python's zipfile,
// so a mistake in our headers cannot be hidden by a matching mistake in a reader of ours.
class ZipArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v unzip >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "unzip or python3 missing";
        // mkstemp writes the chosen name over the X's, so this must be a writable array. The
        // descriptor is closed at once because save reopens the file by name.
        char pattern[] = "/tmp/zipwriter-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path = pattern;
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or a failed mkstemp; path is still empty then.
        if (!path.empty())
            std::remove(path.c_str());
    }

    void save(const std::vector<std::uint8_t>& archive)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    }

    // Returns the command's standard output byte for byte, zeros included, since it appends by
    // count. When popen fails the output is empty and status is left untouched, so callers preset
    // it to a value other than 0.
    static std::string run(const std::string& command, int* status = nullptr)
    {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return output;
        char chunk[4096];
        std::size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, got);
        const int result = pclose(pipe);
        if (status)
            *status = result;
        return output;
    }

    std::string path;
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string randomBytes(std::size_t size)
{
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(generator());
    return bytes;
}

TEST_F(ZipArchive, IsReadByUnzipAndPython)
{
    std::string repeated;
    // 1180 lines of 12 bytes and 820 of 13 (two-digit keys) make 24820 bytes that deflate shrinks
    // well.
    for (int i = 0; i < 2000; ++i)
        repeated += "key-" + std::to_string(i % 17) + "=value\n";
    const std::string noise = randomBytes(3000);

    // ZIP's basic time stamp counts in steps of two seconds; this time ends in second 20, an even
    // one, so it comes back unchanged.
    ZipWriter writer(1700000000);
    ASSERT_TRUE(writer.addFile("settings.txt", repeated));
    ASSERT_TRUE(writer.addFile("empty.txt", std::string()));
    ASSERT_TRUE(writer.addFile("noise.bin", noise));
    ASSERT_TRUE(writer.addFile("stored.txt", std::string("as is\n"), ZipWriter::Method::Stored));
    save(writer.finish());

    int status = -1;
    const std::string test = run("unzip -t " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << test;
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;

    EXPECT_EQ(run("unzip -p " + path + " settings.txt"), repeated);
    EXPECT_EQ(run("unzip -p " + path + " noise.bin"), noise);
    EXPECT_EQ(run("unzip -p " + path + " stored.txt"), "as is\n");

    // Names in order, the method chosen (8 deflate, 0 stored), and the time stamp (UTC).
    const std::string listing
        = run("python3 -c \"import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "assert z.testzip() is None\n"
              "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size, i.date_time)\" "
            + path);
    EXPECT_EQ(listing,
        "settings.txt 8 " + std::to_string(repeated.size())
            + " (2023, 11, 14, 22, 13, 20)\n"
              "empty.txt 0 0 (2023, 11, 14, 22, 13, 20)\n"
              "noise.bin 0 3000 (2023, 11, 14, 22, 13, 20)\n"
              "stored.txt 0 6 (2023, 11, 14, 22, 13, 20)\n");
}

TEST_F(ZipArchive, EmptyArchiveIsValid)
{
    // Without a valid end record Python raises an error and prints nothing, so "0" shows that the
    // archive was opened.
    save(ZipWriter().finish());
    EXPECT_EQ(run("python3 -c \"import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))\" "
                  + path),
        "0\n");
}

} // namespace
} // namespace printersim
