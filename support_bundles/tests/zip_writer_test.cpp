/*
 * Writes archives with ZipWriter and has unzip and Python read them from a temporary file, so our
 * own reader plays no part. The fixture makes and removes that file, and skips the tests where
 * either tool is missing.
 */
#include "zip_writer.h"

#include "zip_archive_fixture.h"

#include <random>

namespace {

// A fixed seed gives the same noise each run, and noise is data that deflate cannot make smaller.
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
    for (int i = 0; i < 2000; ++i)
        repeated += "key-" + std::to_string(i % 17) + "=value\n";
    const std::string noise = randomBytes(3000);

    // This is 22:13:20 UTC on 14 November 2023. ZIP times count in steps of two seconds, so an
    // even second comes back exactly.
    ZipWriter writer(1700000000);
    ASSERT_TRUE(writer.addFile("settings.txt", repeated));
    ASSERT_TRUE(writer.addFile("empty.txt", std::string()));
    ASSERT_TRUE(writer.addFile("noise.bin", noise));
    ASSERT_TRUE(writer.addFile("stored.txt", std::string("as is\n"), ZipWriter::Method::Stored));
    save(writer.finish());

    std::string test;
    EXPECT_TRUE(unzipTestPasses(test)) << test;
    EXPECT_EQ(extract("settings.txt"), repeated);
    EXPECT_EQ(extract("noise.bin"), noise);
    EXPECT_EQ(extract("stored.txt"), "as is\n");

    // Names in order, the method chosen (8 deflate, 0 stored), and the time stamp (UTC).
    const std::string listing
        = run("python3 -c \"import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "assert z.testzip() is None\n"
              "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size, i.date_time)\" "
            + path);
    // Only settings.txt ends up deflated. The empty file and the noise were not added as stored,
    // yet are expected to be, since deflate gains nothing on them.
    EXPECT_EQ(listing,
        "settings.txt 8 " + std::to_string(repeated.size())
            + " (2023, 11, 14, 22, 13, 20)\n"
              "empty.txt 0 0 (2023, 11, 14, 22, 13, 20)\n"
              "noise.bin 0 3000 (2023, 11, 14, 22, 13, 20)\n"
              "stored.txt 0 6 (2023, 11, 14, 22, 13, 20)\n");
}

TEST_F(ZipArchive, EmptyArchiveIsValid)
{
    // With no files added, finish() must still give an archive that Python opens.
    save(ZipWriter().finish());
    EXPECT_EQ(run("python3 -c \"import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))\" "
                  + path),
        "0\n");
}

} // namespace
