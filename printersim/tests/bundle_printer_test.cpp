/*
 * Checks that a support bundle can be turned into a simulated printer. The tests pack two JSON
 * texts into an archive with bundleOf and have readBundlePrinter unpack it into a BundlePrinter or
 * an error text. The first test then loads the result into a started Simulator and reads the state
 * back; the second feeds in bundles with one part absent or wrong and expects the reason.
 */
#include "bundle_printer.h"

#include "simulator.h"
#include "support_bundle.h"

#include <gtest/gtest.h>

#include <functional>

namespace printersim {
namespace {

// An empty array stands for a part the bundle lacks, as two of the refusal cases below use it.
QByteArray bundleOf(const QByteArray& backup, const QByteArray& printer)
{
    SupportBundleContents contents;
    contents.program = "test";
    contents.settingsBackup = backup;
    contents.printer = printer;
    return writeSupportBundle(contents).archive;
}

const QByteArray Backup = R"({"kind": "corvanta-cli settings backup", "version": 1, "settings": {
    "id-printer-serial": "KV7184440001", "wifi-network": "576f726b73686f70,********",
    "delta-print-power": "-7", "stats-total-cards": "912", "new-key-of-a-newer-printer": "x"}})";
// The raw string keeps each \t as the two characters JSON needs, and parsing makes them real tabs.
// The record's five fields are then 2101, the brief, the detail, an empty retry and true for
// cancel.
const QByteArray Printer = R"({"identity": {}, "status": {"printer-error":
    {"text": "2101\tPrint job refused\tToo many bits.\t\ttrue"}}})";

TEST(BundlePrinter, StartsAsTheBundledPrinterWithMaskedSecretsEmpty)
{
    BundlePrinter printer;
    std::string error;
    ASSERT_TRUE(readBundlePrinter(bundleOf(Backup, Printer), printer, error)) << error;
    // One masked part empties the whole value: the text before the comma goes too, as the empty
    // setting below shows.
    EXPECT_EQ(printer.emptiedSecrets, std::vector<std::string> { "wifi-network" });

    Simulator simulator;
    ASSERT_TRUE(simulator.start(&error)) << error;
    simulator.withModel([&](PrinterModel& model) { applyBundlePrinter(printer, model); });
    EXPECT_EQ(simulator.setting("id-printer-serial"), "KV7184440001");
    EXPECT_EQ(simulator.setting("delta-print-power"), "-7");
    EXPECT_EQ(simulator.setting("stats-total-cards"), "912");
    EXPECT_EQ(simulator.setting("wifi-network"), "");
    EXPECT_EQ(simulator.errorRecord(), "2101\tPrint job refused\tToo many bits.\t\ttrue");
    // A key the description lacks is one the printer only reports.
    simulator.withModel(
        [](PrinterModel& model) { EXPECT_TRUE(model.settings.at("new-key-of-a-newer-printer").readOnly); });
}

struct Refused {
    const char* label;
    QByteArray backup;
    QByteArray printer;
    const char* sentence;
};

TEST(BundlePrinter, RefusesABundleThatDoesNotDescribeAPrinter)
{
    const Refused cases[] = {
        { "no backup", {}, Printer, "holds no settings backup" },
        { "another kind", R"({"kind": "something else", "settings": {}})", Printer,
            "holds no settings backup" },
        { "setting not a text", R"({"kind": "corvanta-cli settings backup", "settings": {"a": 1}})", Printer,
            "setting \"a\" that is not a text" },
        { "no printer.json", Backup, {}, "holds no printer.json" },
        { "record without text", Backup, R"({"status": {"printer-error": {"code": 1}}})",
            "error record without its text" },
    };
    // Printer and error text are new for each case, so no reason is left over from the one before.
    for (const Refused& refused : cases) {
        BundlePrinter printer;
        std::string error;
        EXPECT_FALSE(readBundlePrinter(bundleOf(refused.backup, refused.printer), printer, error))
            << refused.label;
        EXPECT_NE(error.find(refused.sentence), std::string::npos) << refused.label << ": " << error;
    }
}

} // namespace
} // namespace printersim
