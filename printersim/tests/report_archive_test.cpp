/*
 * Checks the text files of a printer report and the archive that holds them. One fixed set of
 * contents feeds both the complete archive, which is saved, tested and unpacked through the
 * fixture, and the journal text, which is checked directly. A separate test covers a printer that
 * has nothing to report.
 */
#include "report_archive.h"

#include "zip_archive_fixture.h"

namespace printersim {
namespace {

class ReportArchive : public ZipArchive {
protected:
    static ReportContents contents()
    {
        ReportContents contents;
        contents.settings = { { "id-version-system", "3.1.4" }, { "operation-watermark-slots", "4" } };
        // Tabs separate the fields: code, brief text, detail, retry allowed and cancel allowed.
        // error.txt must show them in this order.
        contents.errorRecord = "1020\tCard jam\tThe card is stuck in the printer.\ttrue\ttrue";
        // Every third command, starting with the first, is "get": 20 of the 60, which leaves 40
        // for "card".
        for (int i = 0; i < 60; ++i)
            contents.journalCommands.push_back(i % 3 == 0 ? "get" : "card");
        contents.systemVersion = "3.1.4";
        contents.lastUpdate = SoftwareUpdateRecord { 104857600, 0x1234abcd };
        contents.cardsPrinted = 7;
        contents.created = 1700000000;
        return contents;
    }
};

TEST_F(ReportArchive, HoldsTheStateAsTextFiles)
{
    save(buildReportArchive(contents()));
    std::string test;
    // Stops here if the archive fails its test, as the checks after it all read from that archive.
    ASSERT_TRUE(unzipTestPasses(test)) << test;
    EXPECT_EQ(names(), "settings.txt\nerror.txt\njournal.txt\nversion.txt\n");
    EXPECT_EQ(extract("settings.txt"), "id-version-system=3.1.4\noperation-watermark-slots=4\n");
    EXPECT_EQ(extract("error.txt"),
        "code: 1020\nbrief: Card jam\ndetail: The card is stuck in the printer.\n"
        "retry allowed: true\ncancel allowed: true\n");
    EXPECT_EQ(extract("version.txt"),
        "id-version-system=3.1.4\nLast software update: 104857600 bytes, CRC-32 1234abcd\nCards printed: "
        "7\n");
}

TEST_F(ReportArchive, JournalCountsEveryRequestAndListsTheLatest)
{
    const std::string journal = reportJournalText(contents().journalCommands);
    // A prefix test that pins the totals, which cover all 60 requests although the list after them
    // is shorter.
    EXPECT_EQ(
        journal.rfind("Requests received: 60\n  card: 40\n  get: 20\nLatest requests, oldest first:\n", 0),
        0u)
        << journal;
    // Requests 1 to 10 fall out of the list of the latest 50.
    EXPECT_EQ(journal.find("  10 "), std::string::npos);
    // Requests are numbered from 1, so number 11 is index 10 and number 60 is index 59. Neither
    // index is a multiple of three, hence "card" for both.
    EXPECT_NE(journal.find("  11 card\n"), std::string::npos);
    EXPECT_NE(journal.find("  60 card\n"), std::string::npos);
}

TEST(ReportTexts, QuietPrinter)
{
    EXPECT_EQ(reportErrorText(""), "No error.\n");
    ReportContents contents;
    contents.systemVersion = "1.0";
    // Only the version is set, so this pins the defaults too: no update recorded and zero cards
    // printed.
    EXPECT_EQ(
        reportVersionText(contents), "id-version-system=1.0\nLast software update: none\nCards printed: 0\n");
    // With no requests both headings remain, and no counts or entries follow them.
    EXPECT_EQ(reportJournalText({}), "Requests received: 0\nLatest requests, oldest first:\n");
}

} // namespace
} // namespace printersim
