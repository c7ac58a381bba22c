// The data commands end to end: the library's Printer methods against the
// simulated printer over TCP (and the pseudo-terminal for the print job).
#include "envelope.h"
#include "pseudo_terminal.h"
#include "simulator.h"
#include "zip_archive_fixture.h"

#include <veracomms/veracomms.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace printersim {
namespace {

using Kestrum::CardPosition;
using Kestrum::ClearErrorAction;
using Kestrum::KeyValStore;
using Kestrum::MagData;
using Kestrum::MoveCardAction;

enum class Transport { Tcp, Pty };

// QBuffer writes straight into `data`, so the encoded bytes are complete there once save returns.
std::vector<std::uint8_t> encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

QImage filled(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Gives a repeatable bit pattern that depends on the seed. With seed 1 bit 0 is set, since 1 % 7
// is below 3, and bit 1 is clear, since 38 % 7 is 3. Bit 4 is set for seed 1 but clear for seed 2,
// so swapped tracks would be noticed.
std::vector<bool> trackPattern(std::size_t bits, unsigned seed)
{
    std::vector<bool> track(bits);
    for (std::size_t i = 0; i < bits; ++i)
        track[i] = ((i * 37 + seed) % 7) < 3;
    return track;
}

// A 4 x 2 card: yellow everywhere but the last pixel, and one black pixel at (1, 0).
struct TinyJob {
    // `options` and `front` point at members of this same object. It must outlive the printCard
    // call, and a copy would still point into the original.
    KeyValStore colour { { "width", "4" }, { "height", "2" }, { "resolution", "300" } };
    KeyValStore black { { "width", "4" }, { "height", "2" }, { "resolution", "300" } };
    KeyValStore magOptions { { "coercivity", "high" }, { "format", "iso" } };
    KeyValStore trackOptions[3];
    Kestrum::SideOptions front;
    Kestrum::PrintOptions options;
    Kestrum::ImageData images;
    MagData mag;

    TinyJob()
    {
        options.cardOptions = { { "image-width", "4" }, { "image-height", "2" }, { "copies", "1" } };
        front.panelOptions[Kestrum::PanelY] = &colour;
        front.panelOptions[Kestrum::PanelK] = &black;
        options.sides[0] = &front;
        // One density byte per pixel for yellow, one bit for black: 0x40 is the second pixel of
        // the top row, and the bottom row is empty.
        images.planes[0][Kestrum::PanelY] = { 255, 255, 255, 255, 255, 255, 255, 0 };
        images.planes[0][Kestrum::PanelK] = { 0x40, 0x00 };
    }

    // The null entry leaves track 2 out, so a later read must find it empty. The 76 and 37 bits do
    // not fill whole bytes, which makes the padding part of the test.
    void encodeTracks()
    {
        options.magOptions = &magOptions;
        options.trackOptions = { &trackOptions[0], nullptr, &trackOptions[2] };
        mag.tracks[0] = trackPattern(76, 1);
        mag.tracks[2] = trackPattern(37, 2);
    }
};

class DataCommands : public ZipArchive {
protected:
    void SetUp() override
    {
        ZipArchive::SetUp();
        start(Transport::Tcp);
    }

    // Kept apart from SetUp so that a derived fixture can choose the transport. A failing ASSERT
    // only leaves this function, but gtest then skips the test body because the failure happened
    // during SetUp.
    void start(Transport transport)
    {
        ASSERT_TRUE(outputDir.isValid());
        Options options;
        options.tcp = transport == Transport::Tcp;
        options.pty = transport == Transport::Pty;
        options.outputDir = outputDir.path().toStdString();
        simulator = std::make_unique<Simulator>(options);
        std::string error;
        // The simulator must be running before the printer object is made, because the port or
        // device path is asked from it.
        ASSERT_TRUE(simulator->start(&error)) << error;
        printer = transport == Transport::Tcp
            ? comms.getEthernetPrinter("127.0.0.1", static_cast<Kestrum::Port>(simulator->tcpPort()))
            : comms.getUsbPrinter(simulator->ptyPath());
        ASSERT_TRUE(printer);
    }

    // The error text of a fresh status read: the printer's stored error record.
    std::string storedError()
    {
        // The version is only something harmless to ask for; what counts is `error`. Its starting
        // text "untouched" would survive if the read did not set it, so an empty result really
        // means that no error is stored.
        KeyValStore settings { { "id-version-system", "" } };
        std::string error = "untouched";
        EXPECT_TRUE(printer->readSettings(settings, error, 0));
        return error;
    }

    QImage printedSide(int card, int side) const
    {
        char name[40];
        std::snprintf(name, sizeof name, "card-%04d-side%d.png", card, side);
        // Loading a missing file gives a null image, which tests use to show that a side was not
        // printed.
        return QImage(outputDir.filePath(name));
    }

    // Members are destroyed from the last to the first: the printer goes before the simulator it
    // talks to, and the folder is removed only after the simulator is gone.
    QTemporaryDir outputDir;
    std::unique_ptr<Simulator> simulator;
    Kestrum::Comms comms;
    std::unique_ptr<Kestrum::Printer> printer;
};

class PrintAndRead : public DataCommands, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override
    {
        // Calls the base of DataCommands, not DataCommands itself, whose SetUp would start a
        // simulator over TCP. The skip returns before anything is started.
        ZipArchive::SetUp();
        if (GetParam() == Transport::Pty && !PseudoTerminal::available())
            GTEST_SKIP() << "No pseudo-terminal on this platform to stand in for a USB device.";
        start(GetParam());
    }
};

TEST_P(PrintAndRead, PrintedCardIsRenderedAndItsStripeReadBack)
{
    TinyJob job;
    job.encodeTracks();
    // The counter need not start at zero, so the test compares against its value before the job.
    const int cardsBefore = std::stoi(simulator->setting("stats-total-cards"));
    ASSERT_TRUE(printer->printCard(job.options, job.images, job.mag));

    MagData read;
    std::string error = "untouched";
    ASSERT_TRUE(printer->magRead({ { "direction", "0" } }, read, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(read.tracks[0], job.mag.tracks[0]);
    // Track 2 was not part of the job and must come back empty rather than filled from a
    // neighbour.
    EXPECT_TRUE(read.tracks[1].empty());
    EXPECT_EQ(read.tracks[2], job.mag.tracks[2]);

    // The picture is loaded without waiting, so it has to be on disk by the time the stripe read
    // is answered. It is card 1 because this simulator has printed nothing before.
    const QImage card = printedSide(1, 0);
    ASSERT_EQ(card.size(), QSize(4, 2));
    EXPECT_EQ(card.pixelColor(0, 0), QColor(255, 255, 0));
    EXPECT_EQ(card.pixelColor(1, 0), QColor(0, 0, 0));
    EXPECT_EQ(card.pixelColor(3, 1), QColor(255, 255, 255));
    // The printer counts a card once it is out, a while after the job arrived.
    const std::string cardsAfter = std::to_string(cardsBefore + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 20 ms for at most 10 seconds. Running out of time does not fail by itself; the
    // comparison after the loop decides.
    while (
        simulator->setting("stats-total-cards") != cardsAfter && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(simulator->setting("stats-total-cards"), cardsAfter);

    // The read leaves the card in the encoder; flipping it reports it there.
    CardPosition position = CardPosition::Other;
    ASSERT_TRUE(printer->moveCard(MoveCardAction::Flip, position, error));
    EXPECT_EQ(position, CardPosition::EncoderModule);
}

INSTANTIATE_TEST_SUITE_P(Transports, PrintAndRead, ::testing::Values(Transport::Tcp, Transport::Pty),
    [](const ::testing::TestParamInfo<Transport>& info) {
        return info.param == Transport::Tcp ? "Tcp" : "Pty";
    });

// Clearing the side pointer removes the panels from the job's description although `images` still
// holds the planes. The tracks must still be found, so those unused planes must not shift them in
// the payload.
TEST_F(DataCommands, MagneticOnlyJobChangesTheStripeAndPrintsNothing)
{
    TinyJob job;
    job.encodeTracks();
    job.options.sides[0] = nullptr;
    job.options.cardOptions = { { "copies", "1" } };
    ASSERT_TRUE(printer->printCard(job.options, job.images, job.mag));
    MagData read;
    std::string error;
    ASSERT_TRUE(printer->magRead({}, read, error));
    EXPECT_EQ(read.tracks[0], job.mag.tracks[0]);
    EXPECT_EQ(read.tracks[2], job.mag.tracks[2]);
    EXPECT_TRUE(QDir(outputDir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(DataCommands, RefusedJobStandsAsTheErrorUntilCancelled)
{
    TinyJob job;
    job.encodeTracks();
    // The job still describes 8 + 2 + 10 + 5 = 25 payload bytes, but 24 are sent.
    job.images.planes[0][Kestrum::PanelY].pop_back(); // one byte short of 4 x 2
    // The call succeeds because the job was delivered; the refusal appears only in the error
    // record that the next status read returns.
    ASSERT_TRUE(printer->printCard(job.options, job.images, job.mag));

    const std::string refused = storedError();
    // rfind with position 0 can match only at the start, so this is a test for the prefix: code,
    // title and a tab after each.
    EXPECT_EQ(refused.rfind("2101\tPrint job refused\t", 0), 0u) << refused;
    EXPECT_NE(refused.find("describes"), std::string::npos) << refused;
    EXPECT_TRUE(printedSide(1, 0).isNull()) << "nothing was printed";
    MagData read;
    std::string error;
    ASSERT_TRUE(printer->magRead({}, read, error));
    EXPECT_TRUE(read.tracks[0].empty()) << "a refused job encodes nothing";

    // Cancelling the job removes the stored error; the reads before it leave the error standing.
    ASSERT_TRUE(printer->clearError(ClearErrorAction::CancelCurrentPrintJob, error));
    EXPECT_EQ(storedError(), "");
}

TEST_F(DataCommands, GlintmarkSlotsStoreJfifAndPreviewPng)
{
    std::string error = "untouched";
    ASSERT_TRUE(printer->updateGlintmark(2, encoded(filled(48, 30, Qt::blue), "JPG"), error));
    EXPECT_EQ(error, "");

    // The three filler bytes must be replaced, not added to, or the preview would not decode as a
    // PNG.
    std::vector<std::uint8_t> preview { 1, 2, 3 };
    ASSERT_TRUE(printer->getGlintmarkPreview(2, preview, error));
    EXPECT_EQ(error, "");
    const QImage stored = QImage::fromData(preview.data(), int(preview.size()), "PNG");
    // Only the size is compared, since JPEG does not promise exact colours.
    EXPECT_EQ(stored.size(), QSize(48, 30));

    // Slot 3 was never filled, and its preview is still a valid picture, a white one, instead of
    // an error.
    ASSERT_TRUE(printer->getGlintmarkPreview(3, preview, error));
    const QImage blank = QImage::fromData(preview.data(), int(preview.size()), "PNG");
    EXPECT_EQ(blank.pixelColor(0, 0), QColor(Qt::white));
}

struct GlintmarkRefusalCase {
    const char* name;
    int slot;
    bool png; // send a PNG instead of a JFIF picture
    // Code, title and the tab after the title; the detail that follows is left open.
    const char* errorStart;
};

class GlintmarkRefusalOverTheWire : public DataCommands,
                                    public ::testing::WithParamInterface<GlintmarkRefusalCase> { };

TEST_P(GlintmarkRefusalOverTheWire, AnswersWithTheReasonAndKeepsNoError)
{
    const auto image = encoded(filled(8, 8, Qt::red), GetParam().png ? "PNG" : "JPG");
    std::string error;
    // A refusal still counts as a completed exchange: the method returns true and the reason
    // arrives in `error`.
    ASSERT_TRUE(printer->updateGlintmark(GetParam().slot, image, error));
    EXPECT_EQ(error.rfind(GetParam().errorStart, 0), 0u) << error;
    std::vector<std::uint8_t> preview;
    // For the NotJfif case slot 1 is the one that was aimed at, so a white preview proves nothing
    // was stored. For the other two it shows that a bad number did not end up in the first slot.
    ASSERT_TRUE(printer->getGlintmarkPreview(1, preview, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(QImage::fromData(preview.data(), int(preview.size())).pixelColor(0, 0), QColor(Qt::white))
        << "the refused picture was not stored";
    // Here a refusal differs from that of a print job, which stays as the printer's error until it
    // is cancelled.
    EXPECT_EQ(storedError(), "") << "a refusal concerns its command only";
}

// With four slots numbered from 1, the numbers 0 and 5 lie just outside both ends. The PNG goes to
// an existing slot, so its refusal can come only from the format.
INSTANTIATE_TEST_SUITE_P(Refusals, GlintmarkRefusalOverTheWire,
    ::testing::Values(GlintmarkRefusalCase { "SlotZero", 0, false, "2201\tGlintmark slot not available\t" },
        GlintmarkRefusalCase { "SlotBeyondTheCount", 5, false, "2201\tGlintmark slot not available\t" },
        GlintmarkRefusalCase { "NotJfif", 1, true, "2202\tGlintmark image refused\t" }),
    [](const ::testing::TestParamInfo<GlintmarkRefusalCase>& info) { return std::string(info.param.name); });

TEST_F(DataCommands, ReportIsAZipOfThePrinterState)
{
    std::string error;
    // The forced error is there to be found again in error.txt, with its number kept as sent.
    ASSERT_TRUE(printer->forceError(Kestrum::ErrorType(1234), error));
    std::vector<std::uint8_t> report { 9, 9 };
    ASSERT_TRUE(printer->getReport(report, error));
    save(report);

    std::string test;
    ASSERT_TRUE(unzipTestPasses(test)) << test;
    EXPECT_EQ(names(), "settings.txt\nerror.txt\njournal.txt\nversion.txt\n");
    EXPECT_NE(extract("settings.txt").find("operation-watermark-slots=4\n"), std::string::npos);
    EXPECT_EQ(extract("error.txt").rfind("code: 1234\n", 0), 0u);
    const std::string journal = extract("journal.txt");
    EXPECT_NE(journal.find("  force-error: 1\n"), std::string::npos) << journal;
    // The report counts the very request that asked for it, so the journal entry must be made
    // before the archive is built.
    EXPECT_NE(journal.find("  get-report: 1\n"), std::string::npos) << journal;
    EXPECT_EQ(extract("version.txt")
                  .rfind("id-version-system=" + simulator->setting("id-version-system") + "\n", 0),
        0u);
}

TEST_F(DataCommands, RawSoftwareImageOf100MiBInstallsTheVersionItNames)
{
    // Uses the largest payload that MaxReplyPayload names, 100 MiB or 104857600 bytes, the number
    // the report must repeat below.
    std::vector<std::uint8_t> image(Kestrum::MaxReplyPayload, 0x5A);
    // NUL-terminated, as texts in a binary image are.
    const std::string marker = std::string("id-version-system=9.1.0") + '\0';
    // The 24 marker bytes begin 100 bytes before the end, so a search that covers only the front
    // of the image would miss them.
    std::copy(marker.begin(), marker.end(), image.end() - 100);
    std::string error = "untouched";
    bool valid = true;
    ASSERT_TRUE(printer->updateSoftware(image, error, &valid));
    EXPECT_TRUE(valid);
    EXPECT_EQ(error, "");
    EXPECT_EQ(simulator->setting("id-version-system"), "9.1.0");

    std::vector<std::uint8_t> report;
    ASSERT_TRUE(printer->getReport(report, error));
    save(report);
    EXPECT_NE(extract("version.txt").find("Last software update: 104857600 bytes"), std::string::npos);
}

TEST_F(DataCommands, ReadyFrameFileInstallsAndCountsTheVersionUp)
{
    // A known starting version makes the result exact: neither the request nor the filler names a
    // version, so the last number goes from 17 to 18.
    simulator->setSetting("id-version-system", "4.2.17");
    Kestrum::Command frame;
    frame.root().append_child("update-software");
    frame.payload.assign(5000, 0xC3);
    std::vector<std::uint8_t> file;
    // Wraps the image in a complete frame, as a ready-made file would hold it. The 5000 bytes
    // expected in the report are the payload alone; treating the file as a raw image would give a
    // larger size.
    Kestrum::appendFrame(frame, file);

    std::string error = "untouched";
    bool valid = true;
    ASSERT_TRUE(printer->updateSoftware(file, error, &valid));
    EXPECT_TRUE(valid);
    EXPECT_EQ(error, "");
    EXPECT_EQ(simulator->setting("id-version-system"), "4.2.18");

    std::vector<std::uint8_t> report;
    ASSERT_TRUE(printer->getReport(report, error));
    save(report);
    EXPECT_NE(extract("version.txt").find("Last software update: 5000 bytes"), std::string::npos);
}

TEST_F(DataCommands, EmptySoftwareImageIsRefused)
{
    const std::string before = simulator->setting("id-version-system");
    std::string error;
    // The null pointer leaves out the optional `valid` result. The method still returns true, and
    // the refusal is in `error`.
    ASSERT_TRUE(printer->updateSoftware({}, error, nullptr));
    EXPECT_EQ(error.rfind("2301\tSoftware update refused\t", 0), 0u) << error;
    // The version must not count up, which would happen if the empty image were taken as one
    // without a version text.
    EXPECT_EQ(simulator->setting("id-version-system"), before);
}

} // namespace
} // namespace printersim
