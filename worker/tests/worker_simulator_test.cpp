// The worker against the simulated printer, driven as the window drives it:
// requests travel as queued signals to the worker's own thread, and every
// completion is checked with its arguments and its place in the order. Each
// test runs once with a network printer name and once with a USB device path.
#include "fake_usb_tree.h"
#include "image_job.h"
#include "mag_job.h"
#include "simulated_printer.h"
#include "test_platform.h"
#include "worker.h"
#include "worker_on_thread.h"

#include <printersim/printer_model.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

using Kestrum::KeyLimitStore;
using Kestrum::KeyValStore;
using Kestrum::UsbPrinterInfo;

// The values travel inside QVariant: the link, the fault and the other columns through
// QTest::addColumn and QFETCH, the store pointers through the queued signal arguments. QVariant
// needs a type declared this way before code that stores it is compiled, so a new column type
// needs its line ahead of its first use.
Q_DECLARE_METATYPE(PrinterLink)
Q_DECLARE_METATYPE(KeyValStore*)
Q_DECLARE_METATYPE(KeyLimitStore*)
Q_DECLARE_METATYPE(std::vector<UsbPrinterInfo>*)
Q_DECLARE_METATYPE(printersim::Fault)

// The window's side of the queued connections: one signal per worker slot.
class Requests : public QObject {
    Q_OBJECT

signals:
    // A queued emission copies its arguments, but for a store or a list that is the pointer alone.
    // What it points to must therefore stay alive and unread until the matching completion has
    // arrived, which is why the test class keeps these objects as members and not as locals.
    void getUsbPrinterInfos(std::vector<UsbPrinterInfo>* infos);
    void readSettings(QString name, KeyValStore* settings, unsigned timeout);
    void writeSettings(QString name, KeyValStore* settings, unsigned timeout);
    void readSettingLimits(QString name, KeyLimitStore* limits);
    void readErrors(QString name, KeyValStore* errors);
    void calibrateDyeCtrl(QString name, KeyValStore* results);
    void clearError(QString name, int action);
    void powerDown(QString name, int action);
    void loadAll(QString name, int store);
    void testPrint(QString name, int test);
    void moveCard(QString name, int action);
    void sendPrn(QString name, QString filePath);
    // The references here are harmless across threads: for a queued delivery Qt stores a copy of
    // the image and of the options, so the sender may pass temporaries.
    void printImage(QString name, const QImage& image, Worker::ImageOptions options, QString fileName);
    void magWrite(QString name, Worker::MagOptions options);
    void magRead(QString name, int direction);
    void updateGlintmark(QString name, int slot, const QByteArray& jfif);
    void getGlintmarkPreview(QString name, int slot);
    void updateSoftware(QString name, QString fileName);
    void getReport(QString name);
};

namespace {

// The connections are of the automatic kind, settled at each emission. The worker object lives on
// another thread than the emitting test, so every request is queued and the worker's event loop
// takes them one at a time in the order they were emitted. The ordering checks and barrier() rest
// on that.
void connectRequests(Requests& requests, Worker* worker)
{
    QObject::connect(&requests, &Requests::getUsbPrinterInfos, worker, &Worker::getUsbPrinterInfos);
    QObject::connect(&requests, &Requests::readSettings, worker, &Worker::readSettingsWithTimeout);
    QObject::connect(&requests, &Requests::writeSettings, worker, &Worker::writeSettingsWithTimeout);
    QObject::connect(&requests, &Requests::readSettingLimits, worker, &Worker::readSettingLimits);
    QObject::connect(&requests, &Requests::readErrors, worker, &Worker::readErrors);
    QObject::connect(&requests, &Requests::calibrateDyeCtrl, worker, &Worker::calibrateDyeCtrl);
    QObject::connect(&requests, &Requests::clearError, worker, &Worker::clearError);
    QObject::connect(&requests, &Requests::powerDown, worker, &Worker::powerDown);
    QObject::connect(&requests, &Requests::loadAll, worker, &Worker::loadAll);
    QObject::connect(&requests, &Requests::testPrint, worker, &Worker::testPrint);
    QObject::connect(&requests, &Requests::moveCard, worker, &Worker::moveCard);
    QObject::connect(&requests, &Requests::sendPrn, worker, &Worker::sendPrn);
    QObject::connect(&requests, &Requests::printImage, worker, &Worker::printImage);
    QObject::connect(&requests, &Requests::magWrite, worker, &Worker::magWrite);
    QObject::connect(&requests, &Requests::magRead, worker, &Worker::magRead);
    QObject::connect(&requests, &Requests::updateGlintmark, worker, &Worker::updateGlintmark);
    QObject::connect(&requests, &Requests::getGlintmarkPreview, worker, &Worker::getGlintmarkPreview);
    QObject::connect(&requests, &Requests::updateSoftware, worker, &Worker::updateSoftware);
    QObject::connect(&requests, &Requests::getReport, worker, &Worker::getReport);
}

// The names given here are the keys by which the tests look events up, so they must match the
// completion strings of the slot cases letter for letter. Log and error lines are not listed
// because WorkerOnThread already records them. It must run before the first request, or an early
// completion would go unrecorded.
void recordCompletions(EventLog& log, Worker* w)
{
    log.record(w, &Worker::getUsbPrinterInfosCompleted, "getUsbPrinterInfosCompleted");
    log.record(w, &Worker::readSettingsCompleted, "readSettingsCompleted");
    log.record(w, &Worker::writeSettingsCompleted, "writeSettingsCompleted");
    log.record(w, &Worker::readLimitsCompleted, "readLimitsCompleted");
    log.record(w, &Worker::readErrorsCompleted, "readErrorsCompleted");
    log.record(w, &Worker::calibrateDyeCtrlCompleted, "calibrateDyeCtrlCompleted");
    log.record(w, &Worker::clearErrorCompleted, "clearErrorCompleted");
    log.record(w, &Worker::powerDownCompleted, "powerDownCompleted");
    log.record(w, &Worker::loadAllCompleted, "loadAllCompleted");
    log.record(w, &Worker::testPrintCompleted, "testPrintCompleted");
    log.record(w, &Worker::moveCardCompleted, "moveCardCompleted");
    // This completion answers sendPrn; its name does not follow the request's as the others do.
    log.record(w, &Worker::printPRNCompleted, "printPRNCompleted");
    log.record(w, &Worker::printImageCompleted, "printImageCompleted");
    log.record(w, &Worker::magWriteCompleted, "magWriteCompleted");
    log.record(w, &Worker::magReadCompleted, "magReadCompleted");
    log.record(w, &Worker::updateGlintmarkCompleted, "updateGlintmarkCompleted");
    log.record(w, &Worker::getGlintmarkPreviewCompleted, "getGlintmarkPreviewCompleted");
    log.record(w, &Worker::updateSoftwareCompleted, "updateSoftwareCompleted");
    // It stands in place of updateSoftwareCompleted when the chosen file is not accepted, so it
    // counts as an answer to updateSoftware.
    log.record(w, &Worker::invalidSoftwareUpdate, "invalidSoftwareUpdate");
    log.record(w, &Worker::getReportCompleted, "getReportCompleted");
    log.record(w, &Worker::transferProgress, "transferProgress");
}

// Works by exclusion: a recorded signal counts as a completion unless it is named here. Another
// signal recorded for information only must be added to this list, or the tests that compare the
// exact sequence of completions will see it as a surplus answer.
bool isCompletion(const QByteArray& signal)
{
    return signal != "workLogMessage" && signal != "workErrorMessage" && signal != "transferProgress";
}

// Encodes into memory through a buffer that writes straight into the returned array. The result of
// save() is not passed on, so the caller judges the bytes: initTestCase() checks that they begin
// with the JPEG marker.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// False when the file cannot be opened or takes fewer bytes than given. An empty array succeeds,
// as 0 bytes written equal a size of 0, and leaves an empty file behind. The QFile is closed on
// return, so the content is in place before a request makes the worker open it on its own thread.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array, so a caller that needs content has
// to check the size.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture whose halves, quarters and channels all differ, so that a card
// printed mirrored, upside down or with its channels swapped does not pass
// for it: red rises to the right, green downwards, a blue disc sits at the
// top left and black bars (the resin panel's share) at the bottom right.
QImage photoPicture()
{
    QImage image(700, 450, QImage::Format_RGB32);
    // Integer arithmetic takes red from 40 at the left edge to 239 at the right (200 * 699 / 700
    // is 199) and green from 30 at the top to 229 at the bottom. No background pixel comes near
    // black, which leaves full black to the bars painted below.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + 200 * x / image.width(), 30 + 200 * y / image.height(), 90));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 60, 230));
    painter.drawEllipse(60, 50, 180, 180);
    // Eight bars start 30 pixels apart and grow from 6 to 20 pixels wide, the last one ending at x
    // = 650. They all lie right of the middle and in the lower half, so mirroring in either
    // direction moves them away from where they were.
    painter.setBrush(Qt::black);
    for (int bar = 0; bar < 8; ++bar)
        painter.drawRect(420 + bar * 30, 320, 6 + bar * 2, 90);
    return image;
}

// Black on white only, as a resin-only card prints it: bars of several
// widths, a disc and a frame line two card pixels wide.
QImage resinPicture()
{
    QImage image(1200, 760, QImage::Format_RGB32);
    // A QImage made from a size has undefined pixels, so the background has to be filled before
    // anything is drawn on it.
    image.fill(Qt::white);
    // The painter is left without antialiasing, so that shape edges produce no grey pixels and the
    // picture stays strictly black and white.
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int bar = 0; bar < 12; ++bar)
        painter.drawRect(80 + bar * 45, 420, 4 + bar * 3, 260);
    painter.drawEllipse(120, 80, 260, 260);
    painter.drawRect(700, 100, 400, 6);
    return image;
}

// The largest, over red, green and blue, of the mean absolute difference
// between the two pictures, both first scaled to the same small size so that
// the printed card (300 or 600 DPI) and the source (any size) line up pixel
// for pixel and edge dots average out.
double meanAbsoluteDifference(const QImage& a, const QImage& b)
{
    // The aspect ratio of 256 to 162 is about 1.58, close to the 1013 by 642 card. Both pictures
    // are stretched to it regardless of their own shape, so 700 by 450 and 1013 by 642 end up with
    // corresponding pixels at the same row and column.
    const QSize size(256, 162);
    const QImage x = a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    // The channels are summed apart, so that a fault in one of them cannot hide behind the other
    // two: exchanging red and green, for instance, would leave the blue sum at zero.
    double sum[3] = { 0, 0, 0 };
    for (int row = 0; row < size.height(); ++row)
        for (int column = 0; column < size.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum[0] += std::abs(qRed(p) - qRed(q));
            sum[1] += std::abs(qGreen(p) - qGreen(q));
            sum[2] += std::abs(qBlue(p) - qBlue(q));
        }
    const double pixels = double(size.width()) * size.height();
    // Gives a value from 0 for equal pictures to 255 for opposite ones, in steps of colour value.
    // Taking the worst channel instead of the average over three keeps the measure sensitive to a
    // single bad panel.
    return std::max({ sum[0], sum[1], sum[2] }) / pixels;
}

// A printed card differs from its source by resampling and by the resin
// threshold turning the darkest pixels fully black; a card that is mirrored,
// flipped, shifted or has swapped channels differs by several times this.
constexpr double SimilarCardLimit = 8.0;

// Keeps the bit count beside the packed bytes, because the bytes alone cannot tell how many bits
// of the last one are meant: 20 bits need three bytes, of which the last holds only four. An empty
// vector gives a count of 0, which is how a track is left out.
MagTrackBits trackOf(const std::vector<bool>& bits)
{
    return { int(bits.size()), MagBits::pack(bits) };
}

// The pattern repeats every 11 bits with five of them set; with seed 3 the first four are 1, 0, 0,
// 1, from the remainders 3, 10, 6 and 2. As 11 shares no factor with 8, a track shifted by a byte
// does not match itself, and different seeds start the cycle elsewhere, so exchanged tracks show
// up.
std::vector<bool> trackPattern(int bits, unsigned seed)
{
    std::vector<bool> track(static_cast<std::size_t>(bits));
    for (std::size_t i = 0; i < track.size(); ++i)
        track[i] = ((i * 29 + seed) % 11) < 5;
    return track;
}

} // namespace

// Runs the worker against a fresh simulated printer for each data row. init() builds printer,
// worker and request sender, a test emits requests, the worker answers from its own thread into
// the event log, and the test compares the log and the simulator's state. The table of slot cases
// is shared: one test checks each case alone, another sends all of them at once, and the failure
// tests pick single cases by row name. barrier() marks the point after which no earlier answer can
// still be on its way.
class WorkerSimulatorTest : public QObject {
    Q_OBJECT

    // One request of the table: how to prepare the printer and the request's
    // arguments, how to send it, which completion answers it, and what its
    // arguments and the printer must show afterwards.
    struct SlotCase {
        // Both the data row's label and the key by which slotCases() and the failure tests find
        // the case, so a case renamed here has to be renamed there as well.
        const char* row;
        // Runs on the test's thread and reads the test's members when called, not when the table
        // is built. A test may therefore change the printer name after fetching the case and the
        // request will carry the new one.
        std::function<void()> send;
        const char* completion;
        // Meant to run after the completion has arrived; before that the worker may still be
        // filling the stores it looks at. A failing comparison in it ends only this function, not
        // the calling test.
        std::function<void(const QVariantList& args)> check;
    };

private slots:
    // Qt Test takes rows added here as global data: the whole set of tests, with init() and
    // cleanup() around each row, is run again for every one of them.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void everySlotAnswersOnce_data();
    void everySlotAnswersOnce();
    void completionsFollowRequestOrder();
    void failedExchangeReportsCommsFalse_data();
    void failedExchangeReportsCommsFalse();
    void lostPrinterIsNamed();
    void unreadableFileIsNamed_data();
    void unreadableFileIsNamed();
    void prnFileArrivesUnchanged();
    void printedCardResemblesPicture_data();
    void printedCardResemblesPicture();
    void printOptionsReachTheCard_data();
    void printOptionsReachTheCard();
    void magneticWriteReadsBack_data();
    void magneticWriteReadsBack();
    void cardJobEndsAsThePrinterSays_data();
    void cardJobEndsAsThePrinterSays();

private:
    std::vector<SlotCase> slotCases();
    std::vector<SlotCase> allSlotCases();
    // Follows the printer pointer, so it is valid only between init() and cleanup(), and a
    // reference kept from it dies when a test puts another printer in its place.
    printersim::Simulator& sim() { return printer->simulator(); }
    int cardsPrinted();
    // Sends a request that answers at once and waits for its completion: every
    // completion of the requests before it has arrived by then.
    bool barrier();
    QList<QByteArray> completions() const;

    PrinterLink link = PrinterLink::Network;
    // What the requests send as the printer's name. init() sets it for the current link; tests
    // that aim at a missing device or start a printer of their own overwrite it before sending.
    QString name;
    std::unique_ptr<SimulatedPrinter> printer;
    std::unique_ptr<WorkerOnThread<Worker>> worker;
    std::unique_ptr<Requests> requests;
    // One folder for the whole run, not one per test, so files written by one row are still there
    // for later rows and for the second link.
    QTemporaryDir files;

    // Request arguments: the worker owns each until its completion, so
    // requests sent back to back never share one.
    KeyValStore readMap;
    KeyValStore writeMap;
    KeyValStore refusedMap;
    KeyValStore errorMap;
    KeyValStore staleErrorMap;
    KeyValStore calibrationMap;
    KeyLimitStore limits;
    std::unique_ptr<Kestrum::FakeUsbTree> usbTree;
    // The device path the fake tree gave the printer, kept from sending the request until its
    // check compares it with the path the worker found.
    std::string usbNode;
    std::vector<UsbPrinterInfo> usbPrinters;
    // Kept apart from usbPrinters because the barrier runs before the check of the USB listing
    // case; sharing one list would overwrite the result that is about to be checked.
    std::vector<UsbPrinterInfo> barrierPrinters;
    QByteArray glintmark;
};

void WorkerSimulatorTest::initTestCase_data()
{
    QTest::addColumn<PrinterLink>("link");
    QTest::newRow("network") << PrinterLink::Network;
    // Without a fake device tree the worker cannot be given a USB path that behaves like a
    // printer, so the link is left out there instead of failing every test.
    if (Kestrum::FakeUsbTree::worksHere())
        QTest::newRow("usb") << PrinterLink::Usb;
}

void WorkerSimulatorTest::initTestCase()
{
    // As the window registers them, so that the pointers queue.
    qRegisterMetaType<KeyValStore*>("Kestrum::KeyValStore *");
    qRegisterMetaType<KeyLimitStore*>("Kestrum::KeyLimitStore *");
    qRegisterMetaType<std::vector<UsbPrinterInfo>*>();
    // Checked once here because a temporary folder that could not be made yields no usable file
    // paths, and the later tests would then fail for reasons that point elsewhere.
    QVERIFY(files.isValid());
    // Encoded once for the whole run, as the tests only read it. The scaling ignores the aspect
    // ratio, so the result is exactly 320 by 200, a size the preview case relies on.
    glintmark = encoded(photoPicture().scaled(320, 200), "JPEG");
    QVERIFY(glintmark.startsWith("\xff\xd8"));
}

// Everything is built anew for each data row, so no settings, journal entries or card counts carry
// over. The printer comes first because its name is known only after it has started, and the
// recording is connected before the requests so that an answer always finds a listener.
void WorkerSimulatorTest::init()
{
    QFETCH_GLOBAL(PrinterLink, link);
    this->link = link;
    printer = std::make_unique<SimulatedPrinter>();
    QString error;
    QVERIFY2(printer->start({}, &error), qPrintable(error));
    name = printer->name(link);
    worker = std::make_unique<WorkerOnThread<Worker>>();
    recordCompletions(worker->log, worker->worker);
    requests = std::make_unique<Requests>();
    connectRequests(*requests, worker->worker);
}

// The order matters. Without the request sender nothing new reaches the worker; destroying the
// worker waits for its thread to end, so a request still running finds both the device tree and
// the printer in place; only then do these two go.
void WorkerSimulatorTest::cleanup()
{
    requests.reset();
    worker.reset();
    usbTree.reset(); // only once the worker, which reads where it points, has gone
    printer.reset();
}

// The counter is copied out inside the callback, so the number is a snapshot. The printer may go
// on printing afterwards, which is why tests that do not wait for the job's end poll this
// function.
int WorkerSimulatorTest::cardsPrinted()
{
    int cards = 0;
    sim().withModel([&](printersim::PrinterModel& model) { cards = model.cardsPrinted; });
    return cards;
}

bool WorkerSimulatorTest::barrier()
{
    // Counts first and waits for one more, as the log may already hold a listing from the case
    // under test. A listing still unanswered at this moment would be mistaken for the barrier's
    // own, so tests that send one wait for its completion first.
    const int before = worker->log.count("getUsbPrinterInfosCompleted");
    // Listing printers sends nothing to the simulated printer, so the barrier works even when the
    // printer is stopped and leaves its journal empty. It does add its own completion to the log,
    // which the expected sequences have to include at the end.
    emit requests->getUsbPrinterInfos(&barrierPrinters);
    return worker->log.waitFor("getUsbPrinterInfosCompleted", before + 1);
}

QList<QByteArray> WorkerSimulatorTest::completions() const
{
    QList<QByteArray> list;
    for (const QByteArray& signal : worker->log.names())
        if (isCompletion(signal))
            list << signal;
    return list;
}

// Every slot's case that this platform can run: simulated USB printers can
// only be attached where the fake device tree works.
std::vector<WorkerSimulatorTest::SlotCase> WorkerSimulatorTest::slotCases()
{
    // The table is built anew at each call and the filter depends only on the platform, so an
    // index taken while the data rows are made still points at the same case when the test fetches
    // it.
    std::vector<SlotCase> cases = allSlotCases();
    if (!Kestrum::FakeUsbTree::worksHere())
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                        [](const SlotCase& c) { return qstrcmp(c.row, "list USB printers") == 0; }),
            cases.end());
    return cases;
}

std::vector<WorkerSimulatorTest::SlotCase> WorkerSimulatorTest::allSlotCases()
{
    // The record is one line of fields parted by tabs. The cases capture it and the file paths by
    // value, because their functions run long after this one has returned.
    const QString errorRecord = QStringLiteral("1203\tCard jam\tA card is stuck in the transport.\t1\t1");
    const QString softwareImage = files.filePath("update.bin");
    const QString notAnUpdate = files.filePath("notes.xml");
    return {
        { "list USB printers",
            [this] {
                // The simulator's pseudo-terminal, found where the kernel lists USB printers.
                usbTree = std::make_unique<Kestrum::FakeUsbTree>();
                // Uses the pseudo-terminal whichever link is being tested, since the simulator
                // opens one whenever the platform offers it. The second argument is the location
                // the worker is expected to report.
                usbNode = usbTree->addPrinter("lp3", "1-1.4", KESTRUM_USB_VENDOR_ID, sim().ptyPath());
                // The list starts with a printer that does not exist. The check for a single entry
                // then proves that the worker replaces the content of the list and does not add to
                // it.
                usbPrinters = { { "stale", "1-1", "/dev/usb/lp99" } };
                emit requests->getUsbPrinterInfos(&usbPrinters);
            },
            "getUsbPrinterInfosCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, QVariantList { true });
                QCOMPARE(usbPrinters.size(), std::size_t(1));
                const UsbPrinterInfo& found = usbPrinters.front();
                QCOMPARE(found.path, usbNode);
                QCOMPARE(found.location, std::string("1-1.4"));
                const std::string serial = sim().setting("id-printer-serial");
                QVERIFY2(found.description.find(serial) != std::string::npos, found.description.c_str());
            } },
        { "read settings",
            [this] {
                // The keys say what to read and the empty values are to be filled in. Comparing
                // the size afterwards makes sure that no setting came back that was not asked for.
                readMap = { { "id-model-name", "" }, { "operation-eject-speed", "" } };
                emit requests->readSettings(name, &readMap, 0);
            },
            "readSettingsCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QCOMPARE(readMap.size(), std::size_t(2));
                QCOMPARE(readMap.at("id-model-name"), sim().setting("id-model-name"));
                QCOMPARE(readMap.at("operation-eject-speed"), sim().setting("operation-eject-speed"));
            } },
        { "write settings",
            [this] {
                writeMap = { { "operation-eject-speed", "640" } };
                emit requests->writeSettings(name, &writeMap, 0);
            },
            "writeSettingsCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QCOMPARE(sim().setting("operation-eject-speed"), std::string("640"));
            } },
        { "write a value the printer refuses",
            [this] {
                // Two different outcomes in one request: a word where a number belongs is refused,
                // while 500 is taken and held to the limit of 200. The first completion argument
                // is still true, since the printer did answer; the refusal travels in the text.
                refusedMap = { { "operation-eject-speed", "fast" }, { "operation-eject-distance", "500" } };
                emit requests->writeSettings(name, &refusedMap, 0);
            },
            "writeSettingsCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args.value(0), QVariant(true));
                QVERIFY2(args.value(1).toString().contains("operation-eject-speed"),
                    qPrintable(args.value(1).toString()));
                // 475 is what a freshly started simulator holds, so the refused word must have
                // left the setting untouched.
                QCOMPARE(sim().setting("operation-eject-speed"), std::string("475"));
                // Out of range is not refused: the printer keeps its limit and says so.
                QCOMPARE(refusedMap.at("operation-eject-distance"), std::string("200"));
                QCOMPARE(sim().setting("operation-eject-distance"), std::string("200"));
            } },
        { "read limits",
            [this] {
                limits = { { "operation-eject-speed", {} } };
                emit requests->readSettingLimits(name, &limits);
            },
            "readLimitsCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QCOMPARE(limits.at("operation-eject-speed").minValue, std::string("20"));
                QCOMPARE(limits.at("operation-eject-speed").maxValue, std::string("1500"));
            } },
        { "read errors",
            [this, errorRecord] {
                sim().setErrorRecord(errorRecord.toStdString());
                errorMap = { { "error", "" } };
                emit requests->readErrors(name, &errorMap);
            },
            "readErrorsCompleted",
            [this, errorRecord](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, errorRecord }));
                QCOMPARE(QString::fromStdString(errorMap.at("error")), errorRecord);
            } },
        { "read errors after the error went",
            [this] {
                // Filled with an old record on purpose: the printer has no error, so the worker
                // must blank the entry, not leave the previous text standing. The second key shows
                // that the other values of the same request are read as usual.
                staleErrorMap = { { "error", "1203\told record" }, { "sensor-opto-lid", "" } };
                emit requests->readErrors(name, &staleErrorMap);
            },
            "readErrorsCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QCOMPARE(staleErrorMap.at("error"), std::string());
                QCOMPARE(staleErrorMap.at("sensor-opto-lid"), sim().setting("sensor-opto-lid"));
            } },
        { "calibrate dye control",
            [this] {
                // Handed over empty, so a value found in it afterwards can only have come from the
                // calibration.
                calibrationMap = {};
                emit requests->calibrateDyeCtrl(name, &calibrationMap);
            },
            "calibrateDyeCtrlCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QVERIFY(calibrationMap.count("print-dye-current"));
                QCOMPARE(calibrationMap.at("print-dye-current"), sim().setting("print-dye-current"));
            } },
        { "clear the error",
            [this, errorRecord] {
                sim().setErrorRecord(errorRecord.toStdString());
                emit requests->clearError(name, int(Kestrum::ClearErrorAction::CancelCurrentPrintJob));
            },
            "clearErrorCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QCOMPARE(sim().errorRecord(), std::string());
            } },
        { "reboot", [this] { emit requests->powerDown(name, int(Kestrum::PowerDownAction::Reboot)); },
            "powerDownCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                std::string action;
                sim().withModel([&](printersim::PrinterModel& model) { action = model.lastPowerDownAction; });
                QCOMPARE(action, std::string("reboot"));
            } },
        { "restore the shipped settings",
            [this] { emit requests->loadAll(name, int(Kestrum::Store::Shipped)); }, "loadAllCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QCOMPARE(sim().setting("delta-print-power"), std::string("0"));
            } },
        { "test card", [this] { emit requests->testPrint(name, int(Kestrum::TestId::SkewTest)); },
            "testPrintCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                int tests = 0;
                sim().withModel([&](printersim::PrinterModel& model) { tests = model.testCardsPrinted; });
                QCOMPARE(tests, 1);
            } },
        { "move the card", [this] { emit requests->moveCard(name, int(Kestrum::MoveCardAction::ToStandby)); },
            "moveCardCompleted",
            [](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, int(Kestrum::CardPosition::Standby), QString() }));
            } },
        { "eject with no card",
            [this] { emit requests->moveCard(name, int(Kestrum::MoveCardAction::Eject)); },
            "moveCardCompleted",
            [](const QVariantList& args) {
                // A card that is not there is the printer's answer and not a lost connection,
                // hence true together with an explaining text. The failure tests expect false for
                // a broken exchange.
                QCOMPARE(args.value(0), QVariant(true));
                QCOMPARE(args.value(1), QVariant(int(Kestrum::CardPosition::Source)));
                QVERIFY2(args.value(2).toString().contains("No card"), qPrintable(args.value(2).toString()));
            } },
        { "print an image",
            [this] { emit requests->printImage(name, photoPicture(), Worker::ImageOptions(), QString()); },
            "printImageCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                // A plain comparison is enough here: the worker reports an image job done only
                // once the printer has finished its cards. A sent print file gives no such
                // promise, and its test has to poll the counter.
                QCOMPARE(cardsPrinted(), 1);
            } },
        { "write a magnetic stripe",
            [this] {
                Worker::MagOptions options;
                // Index 1 is track 2. The other two tracks keep their zero bit count.
                options.tracks[1] = trackOf(trackPattern(40, 3));
                emit requests->magWrite(name, options);
            },
            "magWriteCompleted",
            [](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
            } },
        { "read a blank stripe", [this] { emit requests->magRead(name, 0); }, "magReadCompleted",
            [](const QVariantList& args) {
                // Eight values: the success flag, then a bit count and the packed bytes for each
                // of the three tracks, then the printer's error text. A blank stripe reads as zero
                // bits and not as an error.
                QCOMPARE(args,
                    (QVariantList { true, 0, QByteArray(), 0, QByteArray(), 0, QByteArray(), QString() }));
            } },
        { "store a Glintmark image", [this] { emit requests->updateGlintmark(name, 2, glintmark); },
            "updateGlintmarkCompleted",
            [this](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QByteArray stored;
                sim().withModel([&](printersim::PrinterModel& model) {
                    const auto& bytes = model.glintmarkSlots[2];
                    stored = QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
                });
                QCOMPARE(stored, glintmark);
            } },
        { "Glintmark preview",
            [this] {
                // Puts the image straight into the printer's memory, so the preview is tested on
                // its own and does not depend on storing an image working first.
                sim().withModel([&](printersim::PrinterModel& model) {
                    model.glintmarkSlots[3].assign(glintmark.begin(), glintmark.end());
                });
                emit requests->getGlintmarkPreview(name, 3);
            },
            "getGlintmarkPreviewCompleted",
            [](const QVariantList& args) {
                QCOMPARE(args.value(0), QVariant(true));
                const QImage preview = args.value(1).value<QImage>();
                QCOMPARE(preview.size(), QSize(320, 200));
                // The JPEG's own losses stay far below this: the disc is still blue.
                const QColor disc = preview.pixelColor(70, 60);
                // The disc's centre at (150, 140) in the 700 by 450 picture falls on about (69,
                // 62) at 320 by 200, so the pixel sampled lies well inside it. Its painted colour
                // has 230 blue and 20 red, far from both limits.
                QVERIFY2(disc.blue() > 150 && disc.red() < 100, qPrintable(disc.name()));
                QCOMPARE(args.value(2), QVariant(QString()));
            } },
        { "Glintmark preview of a slot the printer lacks",
            [this] { emit requests->getGlintmarkPreview(name, 9); }, "getGlintmarkPreviewCompleted",
            [](const QVariantList& args) {
                QCOMPARE(args.value(0), QVariant(true));
                QVERIFY(args.value(1).value<QImage>().isNull());
                QVERIFY2(args.value(2).toString().contains("Glintmark slot"),
                    qPrintable(args.value(2).toString()));
            } },
        { "software update",
            [this, softwareImage] {
                // A binary image: its version ends at the first byte that is no version character.
                QVERIFY(writeFile(softwareImage,
                    QByteArray("KVIMG\x01\x02id-version-system=5.0.1") + QByteArray(1, '\0')
                        + QByteArray(4096, '\x5a')));
                // The file is complete and closed before the request goes out, because the worker
                // reads it on its own thread. If writing fails, the check above leaves this
                // function early and nothing is sent.
                emit requests->updateSoftware(name, softwareImage);
            },
            "updateSoftwareCompleted",
            [this, softwareImage](const QVariantList& args) {
                QCOMPARE(args, (QVariantList { true, QString() }));
                QCOMPARE(sim().setting("id-version-system"), std::string("5.0.1"));
                // The whole file went out under the progress reports' eyes.
                const auto* progress = worker->log.findLast("transferProgress");
                QVERIFY(progress);
                // The last report must show all bytes sent out of all: 30 bytes of header and
                // version text, a zero byte and 4096 bytes of filling make 4127, so both arguments
                // are 4127.
                const qint64 size = QFileInfo(softwareImage).size();
                QCOMPARE(progress->args, (QVariantList { size, size }));
            } },
        { "a file that is not a software update",
            [this, notAnUpdate] {
                QVERIFY(writeFile(notAnUpdate,
                    QByteArray("<?xml version=\"1.0\"?><notes>n</notes>") + QByteArray(1, '\0') + "tail"));
                emit requests->updateSoftware(name, notAnUpdate);
            },
            "invalidSoftwareUpdate",
            [this, notAnUpdate](const QVariantList&) {
                // The file has to be turned down before the printer is contacted: no request in
                // its journal and the version unchanged. The journal is still empty after the
                // barrier because the barrier does not talk to the printer.
                QVERIFY(sim().requests().empty());
                QCOMPARE(sim().setting("id-version-system"), std::string("4.2.17"));
                const QStringList lines = worker->log.texts("workErrorMessage");
                QVERIFY2(
                    lines.size() == 1 && lines.first().contains(notAnUpdate), qPrintable(lines.join('|')));
            } },
        { "diagnostic report", [this] { emit requests->getReport(name); }, "getReportCompleted",
            [](const QVariantList& args) {
                QCOMPARE(args.value(0), QVariant(true));
                const QByteArray zip = args.value(1).toByteArray();
                QVERIFY(zip.startsWith("PK\x03\x04"));
                // The end of central directory record closes the archive.
                QVERIFY(zip.size() >= 22 && zip.mid(zip.size() - 22, 4) == "PK\x05\x06");
                // A ZIP archive stores member names uncompressed in its headers, so a plain search
                // through the bytes finds them even where the contents are compressed.
                for (const char* member : { "settings.txt", "error.txt", "journal.txt", "version.txt" })
                    QVERIFY2(zip.contains(member), member);
                QCOMPARE(args.value(2), QVariant(QString()));
            } },
    };
}

void WorkerSimulatorTest::everySlotAnswersOnce_data()
{
    QTest::addColumn<int>("index");
    int index = 0;
    // The rows carry only an index, since a case holds functions that cannot be put in a data
    // column. The test fetches the case again from a new table.
    for (const SlotCase& slotCase : slotCases())
        QTest::newRow(slotCase.row) << index++;
}

void WorkerSimulatorTest::everySlotAnswersOnce()
{
    QFETCH(int, index);
    // Copied, because the table it comes from is a temporary that is gone after this statement.
    const SlotCase slotCase = slotCases().at(std::size_t(index));
    slotCase.send();
    // A failed check inside send() returns from that function only. Without this test the wait
    // below would run to its time limit for a completion that nobody requested.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(worker->log.waitFor(slotCase.completion));
    QVERIFY(barrier());
    // The barrier's own completion arrives last; nothing else may come between.
    QCOMPARE(completions(), (QList<QByteArray> { slotCase.completion, "getUsbPrinterInfosCompleted" }));
    // The pointer cannot be null at this point, as the wait and the comparison above have shown
    // that the event is in the log.
    slotCase.check(worker->log.find(slotCase.completion)->args);
}

// Sends every case without waiting in between, so that the requests pile up in the worker's queue.
// Only the sequence is compared, not the results: each send() also prepares the printer at once,
// and several cases write the same setting or error record, so their checks would not hold here.
void WorkerSimulatorTest::completionsFollowRequestOrder()
{
    QList<QByteArray> expected;
    for (const SlotCase& slotCase : slotCases()) {
        slotCase.send();
        expected << slotCase.completion;
    }
    // The wait stops at the expected number; the barrier after it then lets any surplus completion
    // arrive, so an answer given twice fails the exact comparison.
    QVERIFY(QTest::qWaitFor([&] { return completions().size() >= expected.size(); }, 60000));
    QVERIFY(barrier());
    expected << "getUsbPrinterInfosCompleted";
    QCOMPARE(completions(), expected);
}

void WorkerSimulatorTest::failedExchangeReportsCommsFalse_data()
{
    QTest::addColumn<int>("index"); // into slotCases()
    QTest::addColumn<printersim::Fault>("fault"); // None: nothing listens at the name

    // Turns a case's row name into its index in the filtered table, as everySlotAnswersOnce() uses
    // it. A name that matches no case adds no data row, so a misspelt name would drop the test
    // without a failure.
    const auto row = [this](const char* caseRow, printersim::Fault fault, const char* how) {
        int index = 0;
        for (const SlotCase& slotCase : slotCases()) {
            if (qstrcmp(slotCase.row, caseRow) == 0)
                QTest::addRow("%s, %s", caseRow, how) << index << fault;
            ++index;
        }
    };
    using printersim::Fault;
    row("read settings", Fault::FlipChecksumBit, "checksum damaged");
    // A USB device stays open when the reply breaks off: the reply wait ends it.
    row("read limits", Fault::DropInText, "connection dropped in the reply");
    row("diagnostic report", Fault::OversizePayload, "reply payload too large");
    row("move the card", Fault::OversizeText, "reply text too long");
    row("read errors", Fault::None, "nothing listening");
    row("print an image", Fault::None, "nothing listening");
    row("write a magnetic stripe", Fault::None, "nothing listening");
    row("Glintmark preview", Fault::None, "nothing listening");
}

void WorkerSimulatorTest::failedExchangeReportsCommsFalse()
{
    QFETCH(int, index);
    QFETCH(printersim::Fault, fault);
    // Fetched before the name is changed below. That is fine because send() reads the name only
    // when it is called.
    const SlotCase slotCase = slotCases().at(std::size_t(index));

    if (fault == printersim::Fault::None) {
        // A device path that does not exist, or an address nobody serves.
        if (link == PrinterLink::Usb)
            name = files.filePath("lp7");
        else
            sim().stop();
    } else {
        // Set before the request goes out, so that the very first exchange meets it.
        sim().injectFault(fault);
    }
    slotCase.send();
    // More time than the usual 15 seconds, since a broken reply on a USB device comes to an end
    // only when the worker stops waiting for it.
    QVERIFY(worker->log.waitFor(slotCase.completion, 1, 20000));
    QVERIFY(barrier());
    QCOMPARE(completions(), (QList<QByteArray> { slotCase.completion, "getUsbPrinterInfosCompleted" }));
    // The case's own check is not run, as it describes a successful answer. What all failures
    // share is a single completion whose first argument is false, and at least one line in the
    // error log.
    QCOMPARE(worker->log.find(slotCase.completion)->args.value(0), QVariant(false));

    const QStringList lines = worker->log.texts("workErrorMessage");
    QVERIFY2(!lines.isEmpty(), "the failure was not reported");
    if (fault == printersim::Fault::None)
        QVERIFY2(lines.first().contains(name), qPrintable(lines.first()));
}

// A printer that goes away mid-exchange is reported as such, with what to
// do, rather than as an exchange that failed; no error record comes with it.
void WorkerSimulatorTest::lostPrinterIsNamed()
{
    const std::vector<SlotCase> cases = slotCases();
    const auto readSettings = std::find_if(cases.begin(), cases.end(),
        [](const SlotCase& slotCase) { return qstrcmp(slotCase.row, "read settings") == 0; });
    QVERIFY(readSettings != cases.end());
    // Only the sending half of the case is used; its check expects a success.
    const SlotCase slotCase = *readSettings;
    if (link == PrinterLink::Network && runningUnderWine())
        QSKIP("Under Wine a connection the printer resets reads as a reply cut short.");
    if (link == PrinterLink::Network) {
        sim().injectFault(printersim::Fault::ResetInText);
        slotCase.send();
    } else {
        // Unplugged while the reply is awaited: the device's other end closes.
        sim().injectFault(printersim::Fault::NoReply);
        slotCase.send();
        // Stopping the printer before it has the request would test a device that cannot be
        // opened. Waiting for the journal entry places the loss where it is wanted, between the
        // request and its reply.
        QTRY_COMPARE(sim().requests().size(), std::size_t(1));
        sim().stop();
    }
    // Five seconds instead of the default fifteen, so that a loss noticed only after a long wait
    // for the reply counts as a failure.
    QVERIFY(worker->log.waitFor(slotCase.completion, 1, 5000));
    QCOMPARE(worker->log.find(slotCase.completion)->args, (QVariantList { false, QString() }));
    const QStringList lines = worker->log.texts("workErrorMessage");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("was disconnected")) && lines.first().contains(name),
        qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(QStringLiteral("connect to it again")), qPrintable(lines.first()));
}

void WorkerSimulatorTest::unreadableFileIsNamed_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("software"); // updateSoftware; otherwise sendPrn

    // No test creates this file, which the two rows for a missing file depend on.
    const QString missing = files.filePath("missing.prn");
    const QString locked = files.filePath("locked.prn");
    QTest::newRow("print file missing") << missing << "No such file" << false;
    QTest::newRow("print file is a folder") << files.path() << "folder" << false;
    // The first letter is left out so that the text matches with either a capital or a small one.
    QTest::newRow("print file without permission") << locked << "ermission" << false;
    QTest::newRow("empty print file") << files.filePath("empty.prn") << "empty" << false;
    QTest::newRow("update missing") << missing << "No such file" << true;
    QTest::newRow("update without permission") << locked << "ermission" << true;
}

void WorkerSimulatorTest::unreadableFileIsNamed()
{
    QFETCH(QString, fileName);
    QFETCH(QString, reason);
    QFETCH(bool, software);

    if (fileName.endsWith("locked.prn")) {
        // Where permissions do not stop the process the file would simply open, and the row would
        // have nothing to show.
        if (!permissionsBindThisProcess())
            QSKIP("Read permission does not keep this process out (the superuser, or Windows)");
        QVERIFY(writeFile(fileName, "frame"));
        // Takes away reading but keeps writing for the owner. The path is used by several rows and
        // for both links, and each time writeFile() has to be able to open the file that an
        // earlier row left behind.
        QVERIFY(QFile::setPermissions(fileName, QFileDevice::WriteOwner));
    }
    if (fileName.endsWith("empty.prn"))
        QVERIFY(writeFile(fileName, QByteArray()));

    if (software)
        emit requests->updateSoftware(name, fileName);
    else
        emit requests->sendPrn(name, fileName);
    // No separate wait for the completion is needed: the barrier's answer comes after it, and the
    // exact comparison below fails if it is missing.
    QVERIFY(barrier());

    // The printer was never asked, so the window must not think it lost it.
    const QByteArray completion = software ? "invalidSoftwareUpdate" : "printPRNCompleted";
    QCOMPARE(completions(), (QList<QByteArray> { completion, "getUsbPrinterInfosCompleted" }));
    if (!software)
        QCOMPARE(worker->log.find(completion)->args, QVariantList { true });
    const QStringList lines = worker->log.texts("workErrorMessage");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(fileName) && lines.first().contains(reason), qPrintable(lines.first()));
    QVERIFY(sim().requests().empty());
}

void WorkerSimulatorTest::prnFileArrivesUnchanged()
{
    // A print file as the program's users make them: a complete card job
    // frame, here larger than one write of the worker so that it goes out in
    // several pieces.
    const QString path = files.filePath("card.prn");
    {
        // The block ends before the file is read back, so the file printer is destroyed by then
        // and has nothing left to write.
        Worker::ImageOptions options;
        const ImageJob job(photoPicture(), options);
        QVERIFY2(job.problem().isEmpty(), qPrintable(job.problem()));
        Kestrum::Comms comms;
        // A printer object whose output goes to a file: printCard() writes the same kind of frame
        // that a connected printer would be sent.
        auto file = comms.getFilePrinter(path.toStdString());
        QVERIFY(file);
        QVERIFY(file->printCard(job.printOptions(), job.imageData(), Kestrum::MagData()));
    }
    const QByteArray frame = readFile(path);
    // Secures the condition described above: at more than 1048576 bytes the frame has to leave the
    // worker in several pieces. Should a smaller picture ever be used, this fails instead of
    // quietly testing less.
    QVERIFY(frame.size() > (1 << 20));

    emit requests->sendPrn(name, path);
    QVERIFY(worker->log.waitFor("printPRNCompleted"));
    QCOMPARE(worker->log.find("printPRNCompleted")->args, QVariantList { true });
    // The simulator journals a request once it has handled it.
    QTRY_COMPARE(sim().requests().size(), std::size_t(1));
    QTRY_COMPARE(cardsPrinted(), 1); // counted once its print time has passed

    // The simulator checked the frame's checksum before taking it; text and
    // payload must be the file's bytes around the terminator.
    const auto journal = sim().requests();
    // The frame is text, one zero byte, the payload and a checksum of four bytes. With the zero
    // byte at 600 in a frame of 2000 bytes, the text has 600 bytes and the payload 2000 - 600 - 1
    // - 4 = 1395.
    const int terminator = frame.indexOf('\0');
    const QByteArray text = frame.left(terminator);
    const QByteArray payload = frame.mid(terminator + 1, frame.size() - terminator - 1 - 4);
    QCOMPARE(QByteArray::fromStdString(journal[0].text), text);
    QCOMPARE(journal[0].payloadSize, std::size_t(payload.size()));
    // The journal is compared by payload size and checksum, which stand in for the payload bytes;
    // only the text is compared in full.
    QCOMPARE(journal[0].payloadChecksum, Kestrum::crc32(payload.constData(), std::size_t(payload.size())));
    QCOMPARE(sim().errorRecord(), std::string());
}

void WorkerSimulatorTest::printedCardResemblesPicture_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<bool>("highDpi");
    // The resin panel's size in pixels, which the card image has too, and
    // the payload the printer receives, worked out by hand: one byte a pixel
    // for each colour panel, one bit a pixel for resin with each row padded
    // to whole bytes, nothing for the overcoat. CR80 colour at 300 DPI:
    // 3 x 1013 x 642 + 127 x 642 = 2032572 bytes.
    QTest::addColumn<QSize>("resinSize");
    QTest::addColumn<int>("payload");

    QTest::newRow("CR80 colour and resin")
        << photoPicture() << 1013 << 642 << true << false << QSize(1013, 642) << 2032572;
    // 3 x 991 x 615 colour bytes are 1828395; a resin row of 991 bits takes 124 bytes, times 615
    // rows 76260, together 1904655.
    QTest::newRow("CR79 colour and resin")
        << photoPicture() << 991 << 615 << true << false << QSize(991, 615) << 1904655;
    // High resolution doubles the resin panel in both directions. A row of 2026 bits takes 254
    // bytes, times 1284 rows 326136, with no colour panels to add.
    QTest::newRow("CR80 resin at 600 DPI")
        << resinPicture() << 1013 << 642 << false << true << QSize(2026, 1284) << 326136;
    // A row of 1982 bits takes 248 bytes, times 1230 rows 305040.
    QTest::newRow("CR79 resin at 600 DPI")
        << resinPicture() << 991 << 615 << false << true << QSize(1982, 1230) << 305040;
}

void WorkerSimulatorTest::printedCardResemblesPicture()
{
    QFETCH(QImage, picture);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, colour);
    QFETCH(bool, highDpi);
    QFETCH(QSize, resinSize);
    QFETCH(int, payload);

    // The measure must tell a wrong card from a right one with this picture.
    QVERIFY(meanAbsoluteDifference(picture, picture.mirrored(true, false)) > 3 * SimilarCardLimit);
    // Both mirror images have to differ by more than 24, three times the limit a good card must
    // stay under. A picture too symmetrical for the comparison would fail here and not pass
    // unnoticed.
    QVERIFY(meanAbsoluteDifference(picture, picture.mirrored(false, true)) > 3 * SimilarCardLimit);

    Worker::ImageOptions options;
    options.imageWidth = width;
    options.imageHeight = height;
    options.colour = colour;
    options.resin = true;
    options.overcoat = true;
    options.highDpi = highDpi;
    emit requests->printImage(name, picture, options, QString());
    QVERIFY(worker->log.waitFor("printImageCompleted"));
    QCOMPARE(worker->log.find("printImageCompleted")->args, (QVariantList { true, QString() }));
    QCOMPARE(cardsPrinted(), 1);
    QCOMPARE(sim().errorRecord(), std::string());

    // Plane sizes as the printer received them.
    std::vector<printersim::Request> journal;
    // Only requests that contain a card are kept, so other exchanges the worker may have around
    // the job do not disturb the count of one.
    for (const printersim::Request& request : sim().requests())
        if (request.text.find("<card>") != std::string::npos)
            journal.push_back(request);
    QCOMPARE(journal.size(), std::size_t(1));
    pugi::xml_document document;
    QVERIFY(document.load_string(journal[0].text.c_str()));
    const pugi::xml_node card = document.child("prn").child("card");
    // pugixml reads a missing element as 0, so a field left out of the job fails the comparison
    // and does not crash.
    QCOMPARE(card.child("card-options").child("image-width").text().as_int(), width);
    QCOMPARE(card.child("card-options").child("image-height").text().as_int(), height);
    QString panels;
    // The letters are joined in the order in which the panels stand in the request, so the
    // comparison below covers both which panels were sent and their order.
    for (pugi::xml_node panel : card.child("side-options").children("panel-options")) {
        const QString slot = QString::fromUtf8(panel.attribute("panel").value());
        panels += slot;
        // The overcoat brings no pixels of its own and so has no size to compare.
        if (slot == "o")
            continue;
        const QSize size = slot == "k" ? resinSize : QSize(width, height);
        QCOMPARE(QSize(panel.child("width").text().as_int(), panel.child("height").text().as_int()), size);
    }
    QCOMPARE(panels, colour ? QStringLiteral("ymcko") : QStringLiteral("ko"));
    QCOMPARE(journal[0].payloadSize, std::size_t(payload));

    const QImage printed(QDir(QString::fromStdString(sim().outputDir())).filePath("card-0001-side0.png"));
    // The card image has the resolution of the resin panel, so at 600 DPI it is twice as wide and
    // high as the image size given in the options: 2026 by 1284 for 1013 by 642.
    QCOMPARE(printed.size(), resinSize);
    const double difference = meanAbsoluteDifference(printed, picture);
    QVERIFY2(difference < SimilarCardLimit, qPrintable(QString::number(difference)));
}

void WorkerSimulatorTest::printOptionsReachTheCard_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("overcoat");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("panels"); // as the printed card records them
    QTest::addColumn<QString>("watermark"); // the slot printed; empty for none

    QTest::newRow("two copies") << 2 << true << 0 << "ymcko"
                                << "";
    QTest::newRow("Glintmark slot 2") << 1 << true << 2 << "ymcko"
                                      << "2";
    // The watermark is part of the overcoat: without it there is none.
    QTest::newRow("Glintmark slot without overcoat") << 1 << false << 2 << "ymck"
                                                     << "";
}

void WorkerSimulatorTest::printOptionsReachTheCard()
{
    QFETCH(int, copies);
    QFETCH(bool, overcoat);
    QFETCH(int, slot);
    QFETCH(QString, panels);
    QFETCH(QString, watermark);

    // Slot 2 is filled in every row. In the row without overcoat a missing watermark can then only
    // be due to the missing overcoat, not to an empty slot.
    sim().withModel([&](printersim::PrinterModel& model) {
        model.glintmarkSlots[2].assign(glintmark.begin(), glintmark.end());
    });
    // Colour is left at its default, which the expected y, m and c panels show to be on.
    Worker::ImageOptions options;
    options.copies = copies;
    options.resin = true;
    options.overcoat = overcoat;
    options.glintmarkSlot = slot;
    emit requests->printImage(name, photoPicture(), options, QString());
    QVERIFY(worker->log.waitFor("printImageCompleted"));
    QCOMPARE(worker->log.find("printImageCompleted")->args, (QVariantList { true, QString() }));
    QTRY_COMPARE(cardsPrinted(), copies);
    QCOMPARE(sim().errorRecord(), std::string());

    const QDir output(QString::fromStdString(sim().outputDir()));
    // The simulator numbers its cards from 1 and pads to four digits, so two copies leave
    // card-0001-side0.png and card-0002-side0.png. Each copy is checked, as options could reach
    // the first card only.
    for (int card = 1; card <= copies; ++card) {
        const QImage printed(output.filePath(QString::asprintf("card-%04d-side0.png", card)));
        QVERIFY(!printed.isNull());
        QCOMPARE(printed.text("Panels"), panels);
        // QImage gives an empty text for a key the file does not have, so a card printed without a
        // watermark matches the empty expectation.
        QCOMPARE(printed.text("Glintmark-Slot"), watermark);
    }
}

void WorkerSimulatorTest::magneticWriteReadsBack_data()
{
    QTest::addColumn<int>("jis2");
    QTest::addColumn<int>("bits1");
    QTest::addColumn<int>("bits2");
    QTest::addColumn<int>("bits3");

    // Bit counts that end inside a byte, the longest tracks, and gaps.
    QTest::newRow("ISO, three tracks") << 0 << 553 << 199 << 541;
    // 20 bits fill two bytes and half of a third. The tracks on both sides of it stay empty and
    // must read back as zero bits.
    QTest::newRow("ISO, track 2 only") << 0 << 0 << 20 << 0;
    // 799 bits are 99 whole bytes and 7 bits more, on all three tracks at once.
    QTest::newRow("ISO, longest tracks") << 0 << 799 << 799 << 799;
    QTest::newRow("JIS-2, track 1") << 1 << 48 << 0 << 0;
}

void WorkerSimulatorTest::magneticWriteReadsBack()
{
    QFETCH(int, jis2);
    QFETCH(int, bits1);
    QFETCH(int, bits2);
    QFETCH(int, bits3);

    Worker::MagOptions options;
    options.coercivity = 1;
    options.jis2 = jis2;
    // Each track gets a seed of its own, so data that ends up on the wrong track does not compare
    // equal even where the lengths match.
    options.tracks = { trackOf(trackPattern(bits1, 1)), trackOf(trackPattern(bits2, 2)),
        trackOf(trackPattern(bits3, 3)) };
    emit requests->magWrite(name, options);
    // Sent without waiting for the write to end. The worker's queue keeps the two in order, so the
    // read finds the stripe already written. The same format flag goes to both, as the stripe has
    // to be read the way it was encoded.
    emit requests->magRead(name, jis2);
    QVERIFY(worker->log.waitFor("magReadCompleted"));
    QCOMPARE(completions(), (QList<QByteArray> { "magWriteCompleted", "magReadCompleted" }));
    QCOMPARE(worker->log.find("magWriteCompleted")->args, (QVariantList { true, QString() }));

    const QVariantList read = worker->log.find("magReadCompleted")->args;
    QCOMPARE(read.value(0), QVariant(true));
    // The tracks lie in pairs behind the success flag: track index 0 at 1 and 2, index 1 at 3 and
    // 4, index 2 at 5 and 6. The error text follows at 7.
    for (int t = 0; t < 3; ++t) {
        QCOMPARE(read.value(1 + 2 * t).toInt(), options.tracks[std::size_t(t)].numBits);
        QCOMPARE(read.value(2 + 2 * t).toByteArray(), options.tracks[std::size_t(t)].bits);
    }
    QCOMPARE(read.value(7), QVariant(QString()));
}

// Runs with a core application and therefore needs no display; painting plain shapes into a QImage
// works without one. The application's event loop is still needed, as it delivers the worker's
// queued signals. The moc file is included because classes with Q_OBJECT are defined in this
// source file.
QTEST_GUILESS_MAIN(WorkerSimulatorTest)
#include "worker_simulator_test.moc"

enum class CardJobKind { Image, Magnetic };
Q_DECLARE_METATYPE(CardJobKind)

void WorkerSimulatorTest::cardJobEndsAsThePrinterSays_data()
{
    QTest::addColumn<CardJobKind>("kind");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("waitLimitMs"); // the printer's own limit on one wait
    QTest::addColumn<bool>("frozenClock"); // the printer's time stands still: no card comes out
    QTest::addColumn<int>("glintmarkSlot");
    QTest::addColumn<int>("trackBits");
    QTest::addColumn<QString>("lastLine"); // the worker's last log or error line starts so
    QTest::addColumn<bool>("errorRecord"); // the completion carries the printer's error
    QTest::addColumn<int>("cards");

    QTest::newRow("image, done within one wait")
        << CardJobKind::Image << 2 << 90000 << false << 0 << 0 << "Image printed on 2 card(s)." << false << 2;
    // 4 cards take 1.2 s: every 250 ms wait ends with more cards out.
    QTest::newRow("image, waited for again while cards come out")
        << CardJobKind::Image << 4 << 250 << false << 0 << 0 << "Image printed on 4 card(s)." << false << 4;
    // With a limit of 0 the printer's wait returns at once, and with its clock standing still no
    // card can come out, so the worker has to give up without claiming a print.
    QTest::newRow("image, printer still printing")
        << CardJobKind::Image << 1 << 0 << true << 0 << 0 << "The printer is still printing" << false << 0;
    // The printer has no Glintmark slot 9, which makes it refuse a job that is otherwise in order.
    QTest::newRow("image, job refused") << CardJobKind::Image << 1 << 90000 << false << 9 << 0
                                        << "The printer did not print the image" << true << 0;
    QTest::newRow("stripe written") << CardJobKind::Magnetic << 1 << 90000 << false << 0 << 40
                                    << "Magnetic stripe written." << false << 1;
    QTest::newRow("stripe still being encoded") << CardJobKind::Magnetic << 1 << 0 << true << 0 << 40
                                                << "The printer is still encoding the card" << false << 0;
    // 1000 bits go beyond the 799 of the longest track written elsewhere in these tests, so the
    // refusal comes from the printer and its error record is passed on.
    QTest::newRow("stripe refused: more bits than it holds")
        << CardJobKind::Magnetic << 1 << 90000 << false << 0 << 1000
        << "The printer did not write the magnetic stripe" << true << 0;
}

// "Printed" and "written" only when the printer's card counter shows the job
// done; its wait answers alike at its limit and when finished.
void WorkerSimulatorTest::cardJobEndsAsThePrinterSays()
{
    QFETCH(CardJobKind, kind);
    QFETCH(int, copies);
    QFETCH(int, waitLimitMs);
    QFETCH(bool, frozenClock);
    QFETCH(int, glintmarkSlot);
    QFETCH(int, trackBits);
    QFETCH(QString, lastLine);
    QFETCH(bool, errorRecord);
    QFETCH(int, cards);

    printersim::Options options;
    options.waitForPrinterLimit = std::chrono::milliseconds(waitLimitMs);
    // One moment is captured by value and returned at every call, so time does not pass for the
    // simulator while the worker's own time limits run on.
    const auto frozen = std::chrono::steady_clock::now();
    if (frozenClock)
        options.clock = [frozen] { return frozen; };
    // Replaces the printer that init() started, since these options can only be given at the
    // start. The worker has not been sent a request yet, so nothing is connected to the old one.
    // The name must be fetched again, as the new printer has its own address and device path.
    printer = std::make_unique<SimulatedPrinter>();
    QString error;
    QVERIFY2(printer->start(options, &error), qPrintable(error));
    name = printer->name(link);

    QByteArray completion;
    if (kind == CardJobKind::Image) {
        Worker::ImageOptions image;
        image.copies = copies;
        image.resin = true;
        image.overcoat = true; // which carries the Glintmark
        image.glintmarkSlot = glintmarkSlot;
        emit requests->printImage(name, photoPicture(), image, QString());
        completion = "printImageCompleted";
    } else {
        Worker::MagOptions mag;
        mag.tracks[1] = trackOf(trackPattern(trackBits, 2));
        emit requests->magWrite(name, mag);
        completion = "magWriteCompleted";
    }
    QVERIFY(worker->log.waitFor(completion));
    const QVariantList args = worker->log.find(completion)->args;
    // True in every row: a refused or unfinished job is still an answered one, and the connection
    // is not reported as lost.
    QCOMPARE(args.value(0), QVariant(true));
    QCOMPARE(!args.value(1).toString().isEmpty(), errorRecord);
    // Compared with the printer's own record, so the text must be passed on unaltered, and must be
    // empty where the printer has no error.
    QCOMPARE(args.value(1).toString(), QString::fromStdString(sim().errorRecord()));

    QStringList lines = worker->log.texts("workLogMessage") + worker->log.texts("workErrorMessage");
    // Picks the log in which the last line is expected. "Image printed on 2 card(s)." ends with a
    // full stop and does not start with "The printer", so it is looked for among the log lines;
    // "The printer is still printing" is looked for among the error lines. The wording of a new
    // row decides where it is searched.
    const bool ended = errorRecord || !lastLine.endsWith('.') || lastLine.startsWith("The printer");
    const QStringList ending
        = ended ? worker->log.texts("workErrorMessage") : worker->log.texts("workLogMessage");
    QVERIFY2(!ending.isEmpty() && ending.last().startsWith(lastLine), qPrintable(lines.join(" | ")));
    // Read without polling, because a job reported done already has its cards counted, and in the
    // other rows no card may have come out at all.
    QCOMPARE(cardsPrinted(), cards);
}
