/*
 * Reads ZIP archives from memory with readZip() and checks both sides of its contract: good
 * archives come back whole, bad ones give a sentence and no files. The good ones come from our own
 * writer and from Python, whose headers are laid out differently. The bad ones start as a sound
 * archive from zipOf(), mostly with a single field, name or stretch of bytes made wrong, so that
 * each reaches the check it is meant for. A table holds them, and one parameterised test runs it.
 */
#include "zip_reader.h"

#include "hostile_archives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

namespace {

// The seed is fixed, so each run gets the same bytes. Random bytes do not shrink under deflate,
// which the cases below rely on when they count offsets.
std::string randomBytes(std::size_t size)
{
    std::mt19937 generator(11);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(generator());
    return bytes;
}

std::string text(const QByteArray& bytes)
{
    return bytes.toStdString();
}

TEST(ZipReader, ReadsBackWhatTheWriterWrote)
{
    std::string repeated;
    for (int i = 0; i < 3000; ++i)
        repeated += "line " + std::to_string(i % 13) + "\n";
    // Covers text that packs well, a file of no bytes, data that does not pack, and a name with
    // folders in it.
    const NamedFiles files = { { "settings.txt", repeated }, { "empty.txt", "" },
        { "noise.bin", randomBytes(5000) }, { "inner/folder/file.txt", "nested\n" } };
    const ZipContents contents = readZip(zipOf(files));
    ASSERT_TRUE(contents.ok()) << contents.refusal.toStdString();
    ASSERT_EQ(contents.files.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(contents.files[i].name.toStdString(), files[i].first);
        EXPECT_EQ(text(contents.files[i].data), files[i].second);
    }
}

// Another writer's archive: Python writing to a pipe cannot seek back, so it
// puts the sizes in a data descriptor after each file and leaves the local
// header's zero.
TEST(ZipReader, ReadsAnArchiveWithDataDescriptors)
{
    FILE* pipe = popen("python3 -c \"import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
                       "z.writestr('a.txt', 'hello ' * 400)\n"
                       "z.writestr('b.txt', 'world')\n"
                       "z.close()\" 2>/dev/null",
        "r");
    ASSERT_NE(pipe, nullptr);
    QByteArray archive;
    char chunk[4096];
    std::size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        archive.append(chunk, int(got));
    // The shell reports a missing python3 through its exit status, which pclose() returns; the
    // test is then skipped, not failed.
    if (pclose(pipe) != 0 || archive.isEmpty())
        GTEST_SKIP() << "python3 missing";
    // Byte 6 is the low half of the first local header's flags, and bit 3 (0x08) says that a data
    // descriptor follows the data. Without it the test would pass and prove nothing.
    ASSERT_EQ(archive[6] & 0x08, 0x08) << "no data descriptor: the case is not what it claims";
    const ZipContents contents = readZip(archive);
    ASSERT_TRUE(contents.ok()) << contents.refusal.toStdString();
    ASSERT_NE(contents.find("a.txt"), nullptr);
    // "hello " is 6 characters, times 400.
    EXPECT_EQ(contents.find("a.txt")->data.size(), 2400);
    EXPECT_EQ(text(contents.find("b.txt")->data), "world");
}

// One row of the table; the archive is built when its test runs.
struct HostileCase {
    const char* label;
    std::function<QByteArray()> archive;
    const char* refusal; // a part of the sentence
};

void PrintTo(const HostileCase& hostile, std::ostream* out)
{
    *out << hostile.label;
}

// Works on its own copy of the archive and hands the patch the start of the first central
// directory header. Offsets used from there are 8 for the flags, 10 for the method, 16 for the CRC
// and 24 for the unpacked size.
QByteArray patched(QByteArray archive, const std::function<void(QByteArray&, int)>& patch)
{
    patch(archive, centralHeader(archive));
    return archive;
}

const NamedFiles SmallFile = { { "a.txt", std::string(200, 'a') } };

// The two false sizes sit on either side of the limit of 67108864 bytes (64 MiB). 2147483632 is
// over it and refused for that; 60000000 is under it, so it gets as far as the comparison with the
// packed data, and 200 equal letters pack into far too few bytes to yield that much.
const HostileCase HostileCases[] = {
    { "empty file", [] { return QByteArray(); }, "end record is missing" },
    { "not a zip", [] { return QByteArray(300, 'x'); }, "end record is missing" },
    { "cut in half",
        [] {
            const QByteArray whole = zipOf(SmallFile);
            return whole.left(whole.size() / 2);
        },
        "end record is missing" },
    { "end record kept, data cut away",
        [] {
            const QByteArray whole = zipOf({ { "a.txt", randomBytes(3000) } });
            // The data starts at byte 35 (a header of 30 and a name of 5) and is 3000 bytes of
            // noise. Bytes 40 to 3029 are dropped, so the directory and end record survive but
            // speak of data that is gone.
            return whole.left(40) + whole.right(whole.size() - 3030);
        },
        "cut short" },
    { "huge declared size",
        [] { return patched(zipOf(SmallFile), [](QByteArray& a, int c) { put32(a, c + 24, 0x7FFFFFF0u); }); },
        "declares 2147483632 bytes; at most 67108864 are read" },
    { "size the data cannot hold",
        [] { return patched(zipOf(SmallFile), [](QByteArray& a, int c) { put32(a, c + 24, 60000000u); }); },
        "cannot hold" },
    { "stored size differs",
        [] {
            // Stored data is as long as the file, so claiming 201 bytes for 200 is already wrong.
            return patched(zipOf(SmallFile, ZipWriter::Method::Stored),
                [](QByteArray& a, int c) { put32(a, c + 24, 201u); });
        },
        "cannot hold" },
    { "ZIP64 marker",
        [] { return patched(zipOf(SmallFile), [](QByteArray& a, int c) { put32(a, c + 24, 0xFFFFFFFFu); }); },
        "ZIP64" },
    { "dot-dot",
        [] {
            return zipOf({ { "../escaped.txt", "x" } });
        },
        "climbs out of its folder" },
    { "dot-dot inside",
        [] {
            // Goes down one folder and up two, so a check of the first part alone would miss it.
            return zipOf({ { "a/../../escaped.txt", "x" } });
        },
        "climbs out of its folder" },
    { "absolute path",
        [] {
            return zipOf({ { "/tmp/escaped.txt", "x" } });
        },
        "is an absolute path" },
    { "backslash",
        [] {
            return zipOf({ { "..\\escaped.txt", "x" } });
        },
        "backslash" },
    { "drive letter",
        [] {
            // No slash at all, yet Windows reads it as a path on drive C.
            return zipOf({ { "C:escaped.txt", "x" } });
        },
        "drive letter" },
    { "control character",
        [] {
            return zipOf({ { "a\nb.txt", "x" } });
        },
        "control character" },
    { "duplicate name",
        [] {
            return zipOf({ { "a.txt", "one" }, { "a.txt", "two" } });
        },
        "names the file \"a.txt\" twice" },
    { "duplicate in another case",
        [] {
            // On a file system that ignores case the second file would overwrite the first. The
            // refusal quotes the later spelling.
            return zipOf({ { "a.txt", "one" }, { "A.TXT", "two" } });
        },
        "names the file \"A.TXT\" twice" },
    { "unsupported method",
        [] {
            // The method stands in both headers, at 10 in the central one and at 8 in the local
            // one. Both are changed so that they agree and the method itself is what gets refused.
            return patched(zipOf(SmallFile), [](QByteArray& a, int c) {
                put16(a, c + 10, 12);
                put16(a, 8, 12);
            });
        },
        "compressed with method 12" },
    { "encrypted", [] { return patched(zipOf(SmallFile), [](QByteArray& a, int c) { put16(a, c + 8, 1); }); },
        "is encrypted" },
    { "wrong CRC",
        [] { return patched(zipOf(SmallFile), [](QByteArray& a, int c) { put32(a, c + 16, 0x12345678u); }); },
        "CRC" },
    { "damaged deflate data",
        [] {
            QByteArray archive = zipOf({ { "a.txt", std::string(5000, 'a') + randomBytes(50) } });
            // Skips the local header (30) and the name (5) to reach the third byte of packed data.
            // XOR with a value other than zero is sure to change it.
            archive[30 + 5 + 2] = char(archive[30 + 5 + 2] ^ 0x55);
            return archive;
        },
        "does not unpack" },
    { "local header names another file",
        [] {
            QByteArray archive = zipOf(SmallFile);
            // Byte 30 is the first letter of the name in the local header: it now says b.txt while
            // the central directory still says a.txt.
            archive[30] = 'b';
            return archive;
        },
        "names another file" },
    { "too many files",
        [] {
            NamedFiles many;
            // One more than the limit of 64.
            for (int i = 0; i < 65; ++i)
                many.emplace_back("f" + std::to_string(i), "x");
            return zipOf(many);
        },
        "lists 65 files; at most 64" },
    { "folder entry",
        [] {
            // The slash at the end leaves an empty last part in the name.
            return zipOf({ { "folder/", "" } });
        },
        "empty or \".\" part" },
};

class HostileArchive : public ::testing::TestWithParam<HostileCase> { };

TEST_P(HostileArchive, IsRefusedWithASentence)
{
    // No limits are passed, so the numbers in the table are those of the reader's defaults.
    const ZipContents contents = readZip(GetParam().archive());
    EXPECT_FALSE(contents.ok());
    // Files read before the fault was found must not be handed out either.
    EXPECT_TRUE(contents.files.empty());
    const std::string refusal = contents.refusal.toStdString();
    EXPECT_NE(refusal.find(GetParam().refusal), std::string::npos) << refusal;
    EXPECT_EQ(refusal.back(), '.') << refusal;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchive, ::testing::ValuesIn(HostileCases),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
        // Turns "not a zip" into "not_a_zip", as GoogleTest takes no spaces in names; the labels
        // must stay distinct afterwards.
        std::string name;
        for (const char c : std::string(info.param.label))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
