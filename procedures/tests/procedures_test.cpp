// The procedures against a simulated printer: how each ends, and what it
// leaves on the printer.
#include "card_job_wait.h"
#include "cutting_relay.h"
#include "image_job.h"
#include "printer_commands.h"
#include "settings_backup.h"
#include "software_update.h"

#include <simulator.h>

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr const char* VersionKey = "id-version-system";

// A raw image labelled as the printer reads it.
std::vector<std::uint8_t> image(const std::string& version)
{
    std::string bytes = "KVIMG\x01\x02";
    if (!version.empty())
        bytes += "id-version-system=" + version + '\0';
    bytes.resize(64 * 1024, '\x5a');
    return { bytes.begin(), bytes.end() };
}

// Counts what it is told, and cancels when asked to.
class RecordingSink : public ProcedureSink {
public:
    void progress(qint64 done, qint64 total) override { lastProgress = { done, total }; }
    void activity(const QString& line) override { lines << line; }
    bool cancelRequested() const override { return cancel; }

    std::pair<qint64, qint64> lastProgress { -1, -1 };
    QStringList lines;
    bool cancel = false;
};

class ProceduresTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(simulator.start(&error)) << error;
        printer = open();
        ASSERT_TRUE(printer);
    }

    std::unique_ptr<Kestrum::Printer> open()
    {
        return comms.getEthernetPrinter("127.0.0.1", Kestrum::Port(simulator.tcpPort()));
    }

    SoftwareUpdateWait quickWait()
    {
        SoftwareUpdateWait wait;
        wait.reopen = [this] { return open(); };
        wait.limit = std::chrono::milliseconds(3000);
        wait.pollInterval = std::chrono::milliseconds(20);
        return wait;
    }

    printersim::Simulator simulator;
    Kestrum::Comms comms;
    std::unique_ptr<Kestrum::Printer> printer;
};

TEST_F(ProceduresTest, SoftwareUpdateWaitsForTheVersionTheImageNames)
{
    const std::string before = simulator.setting(VersionKey);
    RecordingSink sink;
    const SoftwareUpdate update { "kv718.bin", image("9.1.0"), readSoftwareLabel(image("9.1.0")) };
    const SoftwareUpdateResult result = installSoftware(*printer, update, quickWait(), sink);
    EXPECT_EQ(result.ending, ProcedureResult::Ending::Done) << result.sentence.toStdString();
    EXPECT_EQ(result.versionBefore.toStdString(), before);
    EXPECT_EQ(result.versionAfter, "9.1.0");
    EXPECT_EQ(result.sentence.toStdString(), "System software: " + before + " -> 9.1.0");
    EXPECT_EQ(sink.lastProgress.first, sink.lastProgress.second);
    EXPECT_EQ(sink.lines.size(), 1);
}

TEST_F(ProceduresTest, SoftwareUpdateOfAnUnlabelledImageWaitsForAnotherVersion)
{
    const SoftwareUpdate update { "plain.bin", image(""), {} };
    const SoftwareUpdateResult result = installSoftware(*printer, update, quickWait(), silentSink());
    EXPECT_EQ(result.ending, ProcedureResult::Ending::Done) << result.sentence.toStdString();
    EXPECT_NE(result.versionAfter, result.versionBefore);
    EXPECT_EQ(result.versionAfter.toStdString(), simulator.setting(VersionKey));
}

// The label promises a version the printer never comes back with.
TEST_F(ProceduresTest, SoftwareUpdateThatDoesNotTakeEndsUnfinishedAtTheLimit)
{
    const SoftwareUpdate update { "liar.bin", image("9.1.0"), readSoftwareLabel(image("9.2.0")) };
    SoftwareUpdateWait wait = quickWait();
    wait.limit = std::chrono::milliseconds(300);
    const SoftwareUpdateResult result = installSoftware(*printer, update, wait, silentSink());
    EXPECT_EQ(result.ending, ProcedureResult::Ending::Unfinished);
    EXPECT_TRUE(result.sentence.contains("still reports version 9.1.0")) << result.sentence.toStdString();
}

TEST_F(ProceduresTest, SoftwareUpdateWaitStopsOnRequest)
{
    RecordingSink sink;
    sink.cancel = true;
    const SoftwareUpdate update { "kv718.bin", image("9.1.0"), readSoftwareLabel(image("9.1.0")) };
    const SoftwareUpdateResult result = installSoftware(*printer, update, quickWait(), sink);
    EXPECT_EQ(result.ending, ProcedureResult::Ending::Cancelled);
    // Sent before the wait could be stopped: the printer has it.
    EXPECT_EQ(simulator.setting(VersionKey), "9.1.0");
    EXPECT_TRUE(result.sentence.contains("installs it on its own")) << result.sentence.toStdString();
}

TEST_F(ProceduresTest, SoftwareUpdateNotAnUpdateSendsNothing)
{
    const std::string frame = std::string("<?xml version=\"1.0\"?><prn><get><key>a</key></get></prn>") + '\0';
    const SoftwareUpdate update { "settings.prn", { frame.begin(), frame.end() }, {} };
    simulator.clearJournal();
    const SoftwareUpdateResult result = installSoftware(*printer, update, {}, silentSink());
    EXPECT_EQ(result.ending, ProcedureResult::Ending::NotSent);
    EXPECT_TRUE(simulator.requests().empty());
}

// A software update cut off: what the printer runs afterwards is said, since
// that is what the technician has to know before trying again.
struct CutOffCase {
    const char* name;
    bool versionKnown; // the tool and the fleet read it before sending; the window does not
};

class SoftwareUpdateCutOff : public ProceduresTest, public testing::WithParamInterface<CutOffCase> { };

TEST_P(SoftwareUpdateCutOff, SaysThePrinterRunsWhatItRan)
{
    std::vector<std::uint8_t> bytes = image("9.1.0");
    bytes.resize(16 * 1024 * 1024, 0x5a);
    const SoftwareUpdate update { "kv718.bin", bytes, readSoftwareLabel(bytes) };
    const std::string before = simulator.setting(VersionKey);
    CuttingRelay relay(simulator.tcpPort(), 4 * 1024 * 1024);
    ASSERT_NE(relay.port(), 0);
    auto cut = comms.getEthernetPrinter("127.0.0.1", Kestrum::Port(relay.port()));
    ASSERT_TRUE(cut);
    const SoftwareUpdateWait wait = GetParam().versionKnown ? quickWait() : SoftwareUpdateWait {};
    const SoftwareUpdateResult result = installSoftware(*cut, update, wait, silentSink());
    EXPECT_EQ(result.ending, ProcedureResult::Ending::ExchangeFailed);
    EXPECT_EQ(result.sentence.toStdString(),
        "The connection failed while the software update was sent: the printer does not take part of an image and "
        "still runs the software it ran"
            + std::string(GetParam().versionKnown ? ", version " + before : "") + ".");
    EXPECT_EQ(simulator.setting(VersionKey), before);
}

INSTANTIATE_TEST_SUITE_P(Fronts, SoftwareUpdateCutOff,
    testing::Values(CutOffCase { "VersionReadBefore", true }, CutOffCase { "VersionNotRead", false }),
    [](const testing::TestParamInfo<CutOffCase>& info) { return std::string(info.param.name); });

// The image went whole and the answer was lost: the printer may be installing it.
TEST_F(ProceduresTest, SoftwareUpdateWhoseAnswerIsLost)
{
    const SoftwareUpdate update { "kv718.bin", image("9.1.0"), readSoftwareLabel(image("9.1.0")) };
    simulator.injectFault(printersim::Fault::ResetOnPayload, 1);
    const SoftwareUpdateResult unwaited = installSoftware(*printer, update, {}, silentSink());
    EXPECT_EQ(unwaited.ending, ProcedureResult::Ending::ExchangeFailed);
    EXPECT_EQ(unwaited.sentence,
        "The connection failed after the whole software update was sent: the printer may be installing it; read "
        "its version once it answers.");

    // The same when the version was read before: the printer did not say
    // whether it took the image.
    printer = open();
    ASSERT_TRUE(printer);
    simulator.injectFault(printersim::Fault::ResetOnPayload, 1);
    const SoftwareUpdateResult waited = installSoftware(*printer, update, quickWait(), silentSink());
    EXPECT_EQ(waited.ending, ProcedureResult::Ending::ExchangeFailed);
    EXPECT_EQ(waited.sentence, unwaited.sentence);
}

struct MoveCase {
    const char* name;
    const char* storedRecord; // the printer's error before the move
    ProcedureResult::Ending ending;
    const char* sentence;
};

class EjectTest : public ProceduresTest, public testing::WithParamInterface<MoveCase> { };

// A refusal of the move itself means no card moved; an error left by an
// earlier job does not stop the printer from ejecting.
TEST_P(EjectTest, EndsAsThePrinterAnswers)
{
    const MoveCase& c = GetParam();
    if (*c.storedRecord) {
        Kestrum::CardPosition position;
        std::string error;
        ASSERT_TRUE(printer->moveCard(Kestrum::MoveCardAction::ToStandby, position, error));
        simulator.setErrorRecord(c.storedRecord);
    }
    const MoveCardResult result = moveCard(*printer, Kestrum::MoveCardAction::Eject);
    EXPECT_EQ(result.ending, c.ending);
    EXPECT_EQ(result.sentence.toStdString(), c.sentence);
    EXPECT_EQ(result.record.text.isEmpty(), !*c.storedRecord && c.ending == ProcedureResult::Ending::Done);
}

INSTANTIATE_TEST_SUITE_P(Moves, EjectTest,
    testing::Values(MoveCase { "NoCard", "", ProcedureResult::Ending::PrinterRefused,
                        "The printer did not eject the card: There is no card in the printer to eject." },
        MoveCase { "StoredJobError", "3001\tRibbon out\tReplace the ribbon.\ttrue\ttrue",
            ProcedureResult::Ending::Done, "Card ejected." }),
    [](const testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

TEST_F(ProceduresTest, WrittenSettingsTheyKeepOtherwiseAreNamed)
{
    const std::string max = "9999999";
    const WriteResult result = writeAndCompareSettings(*printer,
        { { "delta-print-power", "3" }, { "clean-cards-between-prompts", max }, { "wifi-network", "," } });
    ASSERT_TRUE(result.commsOk());
    // The joined network answers with its state and is never compared.
    ASSERT_EQ(result.notTaken.size(), 1u) << result.sentence.toStdString();
    EXPECT_EQ(result.notTaken[0].key, "clean-cards-between-prompts");
    EXPECT_EQ(result.ending, ProcedureResult::Ending::PrinterRefused);
    EXPECT_TRUE(result.sentence.contains("clean-cards-between-prompts")) << result.sentence.toStdString();
}

} // namespace

// A write whose reply was cut off: a new session tells which keys hold what
// was written.
TEST_F(ProceduresTest, ACutOffWriteIsCheckedKeyByKey)
{
    const Kestrum::KeyValStore wanted { { "delta-print-power", "3" }, { "delta-print-image-start", "+2" } };
    simulator.injectFault(printersim::Fault::DropInText, 1, "set");
    const WriteResult write = writeAndCompareSettings(*printer, wanted);
    ASSERT_EQ(write.ending, ProcedureResult::Ending::ExchangeFailed);

    std::unique_ptr<Kestrum::Printer> again = open();
    WriteCheck check = checkInterruptedWrite(again.get(), wanted);
    EXPECT_TRUE(check.known);
    EXPECT_EQ(check.holding, (std::vector<std::string> { "delta-print-image-start", "delta-print-power" }));
    EXPECT_TRUE(check.notHolding.empty());

    // Someone changed one meanwhile: that key is named as not written.
    simulator.setSetting("delta-print-image-start", "0");
    check = checkInterruptedWrite(again.get(), wanted);
    EXPECT_EQ(check.holding, std::vector<std::string> { "delta-print-power" });
    EXPECT_EQ(check.notHolding, std::vector<std::string> { "delta-print-image-start" });
    EXPECT_EQ(check.sentence.toStdString(),
        "The write was cut off: the printer holds the values written for 1 of 2 settings (delta-print-power) and "
        "not for delta-print-image-start.");

    check = checkInterruptedWrite(nullptr, wanted);
    EXPECT_FALSE(check.known);
    EXPECT_NE(check.sentence.indexOf("may or may not be written"), -1);
}

// A printer lost while it prints says how far the job had come, in the words
// every front end shows after its own line about the lost printer.
TEST(CardJobInterrupted, SaysHowManyCardsWereOut)
{
    printersim::Options options;
    // The printer's clock stands still, so the cards never come out and the
    // wait for them is under way when the printer goes.
    const auto frozen = std::chrono::steady_clock::now();
    options.clock = [frozen] { return frozen; };
    printersim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    Kestrum::Comms comms;
    std::unique_ptr<Kestrum::Printer> printer
        = comms.getEthernetPrinter("127.0.0.1", Kestrum::Port(simulator.tcpPort()));
    ASSERT_TRUE(printer);

    QImage picture(1013, 642, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ImageOptions request;
    request.copies = 2;
    const ImageJob job(picture, request);
    RecordingSink sink;
    CardJobResult result;
    std::thread printing([&] {
        result = runCardJob(*printer, CardJobKind::Image, job.printOptions(), job.imageData(),
            Kestrum::MagData(), request.copies, sink);
    });
    // The journal holds a request once it was answered: the job's, with its
    // planes, once the printer took it.
    const auto taken = [&simulator] {
        for (const printersim::Request& seen : simulator.requests())
            if (seen.payloadSize > 0)
                return true;
        return false;
    };
    for (int tries = 0; tries < 500 && !taken(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    simulator.stop();
    printing.join();

    EXPECT_EQ(result.ending, ProcedureResult::Ending::ExchangeFailed);
    EXPECT_EQ(result.sentence.toStdString(),
        "The print job was interrupted: the printer stopped answering with 0 of 2 cards out. Check the printer "
        "before printing the rest.");
}
