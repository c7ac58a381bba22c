// The maintenance pages inside the window (Commands, Glintmark, Software,
// Sensors), against the simulated printer over loopback TCP: what a user does
// on each page reaches the printer, and the printer's answer reaches the page.
#include "fake_page_host.h"
#include "simulated_window.h"

#include <veracomms/veracomms.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <algorithm>

// Acts as a user on pages of a live window, setting fields and clicking buttons found by object
// name, then checks both ends: the requests the simulated printer recorded and what the window
// shows or logs. QTest calls init before a test and cleanup after it, so every test has its own
// opened and connected window. The members window and printer are borrowed from the fixture w and
// hold good just between those two calls. Tests that inspect the journal clear it shortly before
// the click, so that earlier traffic is not counted. Answers arrive asynchronously and are
// therefore awaited with the QTRY macros.
Q_DECLARE_METATYPE(Kestrum::KeyValStore*)

namespace {

// Paints the left half black on white, so a 120 by 80 picture has black columns 0 to 59, and
// encodes it as JPEG in memory.
QByteArray jfifPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

// A short write counts as failure. The QFile closes on return, so the bytes are flushed before a
// page opens the path.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class MaintenancePagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }

    void init()
    {
        openWindow(w);
        // Both pointers can be taken once openWindow has filled w; w keeps the ownership.
        window = w.window.get();
        printer = &w.sim();
        child<QCheckBox>(*window, "statusCheckBox")->setChecked(true); // keep every log line
        connectWindow(w);
    }

    void cleanup() { w.close(); }

    void tabsInOrder()
    {
        auto* tabs = child<QTabWidget>(*window, "mainTabWidget");
        QStringList titles;
        for (int index = 0; index < tabs->count(); ++index)
            titles << tabs->tabText(index);
        // Pages still to come are missing from the list, never out of order.
        const QStringList order { "Connection", "Identity", "Setup", "Mag Encoding", "Glintmark", "Commands",
            "Sensors", "Network", "Software", "Statistics" };
        // Starting at -1 lets the first title sit at position 0. A title missing from the order
        // yields -1 and a repeated one yields the same position again, so both fail the
        // comparison.
        int last = -1;
        for (const QString& title : titles) {
            const int position = order.indexOf(title);
            QVERIFY2(position > last, qPrintable(title));
            last = position;
        }
        // The loop above accepts missing pages, so the pages these tests rely on are demanded by
        // name.
        for (const char* title : { "Mag Encoding", "Glintmark", "Commands", "Sensors", "Software" })
            QVERIFY2(titles.contains(QLatin1String(title)), title);
    }

    void reportIsSavedAsTheZipThePrinterSent()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("report.zip");
        showPage(w, "commandsTab");
        // Armed before the click, because the click is what brings up the file dialog. The
        // QPointer becomes null if the timer is destroyed early, which makes the later delete
        // harmless.
        QPointer<QTimer> answer = answerFileDialog(path);
        child<QPushButton>(*window, "downloadReportPushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
        delete answer;

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray zip = file.readAll();
        QVERIFY(zip.startsWith(QByteArray("PK\x03\x04", 4)));
        // The end-of-central-directory record closes every complete archive.
        QVERIFY(zip.size() >= 22);
        // The closing record is 22 bytes long when the archive has no comment, so its signature
        // must stand exactly 22 bytes before the end. The size check before it keeps the offset
        // from going negative.
        QCOMPARE(zip.mid(zip.size() - 22, 4), QByteArray("PK\x05\x06", 4));
        QVERIFY(
            findLogLine(*window, QStringLiteral("Report saved to %1.").arg(QDir::toNativeSeparators(path)))
                .isValid());
    }

    void prnFileReachesThePrinterByteForByte()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("job.prn");
        QVERIFY(writeFile(path, magneticJobFrame()));

        showPage(w, "commandsTab");
        printer->clearJournal();
        child<QLineEdit>(*window, "prnLineEdit")->setText(path);
        child<QPushButton>(*window, "sendPrnPushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!printer->requests().empty(), 10000);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray sent = file.readAll();
        const printersim::Request received = printer->requests().front();
        // The recorded text lacks the zero byte that ends the request. The file must therefore
        // start with that text and have the zero right behind it: after a text of 300 bytes, at
        // index 300.
        QVERIFY(sent.startsWith(QByteArray::fromStdString(received.text)));
        QCOMPARE(sent.at(int(received.text.size())), '\0');
    }

    void moveCardSendsTheChosenPosition()
    {
        showPage(w, "commandsTab");
        printer->clearJournal();
        child<QComboBox>(*window, "moveCardComboBox")->setCurrentIndex(3);
        child<QPushButton>(*window, "moveCardPushButton")->click();
        // Index 3 is the fourth action, Flip (4).
        QTRY_VERIFY(lastRequestHas("<action>flip</action>"));
    }

    void uploadedGlintmarkIsPreviewed()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("mark.jpg");
        QVERIFY(writeFile(path, jfifPicture(120, 80)));
        showPage(w, "glintmarkTab");
        // A preview read started by showing the page has to finish first. Otherwise it could reach
        // the journal after the clearing and pass for the preview that follows the upload.
        QTRY_COMPARE(window->requestsOutstanding(), 0);

        printer->clearJournal();
        child<QLineEdit>(*window, "glintmarkJfifLineEdit")->setText(path);
        // The slot already holds a picture: replacing it asks.
        MessageBoxAnswerer replace(QMessageBox::Yes);
        child<QPushButton>(*window, "glintmarkUploadPushButton")->click();
        // The upload is followed by a fresh preview of the slot.
        QTRY_VERIFY_WITH_TIMEOUT(requestCount("get-glintmark-preview") > 0, 10000);
        auto* preview = child<QLabel>(*window, "glintmarkPreviewImageLabel");
        QTRY_VERIFY(!preview->pixmap(Qt::ReturnByValue).isNull());
    }

    void softwareUpdateChangesTheVersionShown()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("update.bin");
        QByteArray image(256 * 1024, '\x5a');
        // The replaced stretch is as long as the new text, 17 bytes of key, the equals sign, 7 of
        // version and a space, 26 in all, so the image stays at 262144 bytes.
        image.replace(1000, 26, "id-version-system=7.7.7-t ");
        QVERIFY(writeFile(path, image));

        showPage(w, "softwareTab");
        auto* version = child<QLineEdit>(*window, "systemVersionLineEdit");
        QTRY_VERIFY(!version->text().isEmpty());
        // Rules out that the final comparison passes without any update having happened.
        QVERIFY(version->text() != "7.7.7-t");
        child<QLineEdit>(*window, "softwareLineEdit")->setText(path);
        auto* upload = child<QPushButton>(*window, "softwareUploadPushButton");
        // Slow replies keep the dialog up after the last byte went out.
        printer->injectFault(printersim::Fault::Trickle, -1);
        MessageBoxAnswerer yes(QMessageBox::Yes);
        upload->click();
        // The file is read off the GUI thread before the question comes.
        QTRY_VERIFY(yes.answered());
        // The question must name the serial number of the connected printer, so the user can tell
        // which device is about to be changed.
        QVERIFY(yes.text.contains(QString::fromStdString(printer->setting("id-printer-serial"))));
        QVERIFY(!upload->isEnabled());
        // The dialog is destroyed when the update ends. The QPointer then turns null, which is
        // what the wait further down looks for.
        QPointer<QProgressDialog> progress
            = window->findChild<QProgressDialog*>(QStringLiteral("softwareUpdateProgressDialog"));
        QVERIFY(progress && progress->isVisible());
        QVERIFY(!child<QPushButton>(*window, "softwareBrowsePushButton")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(progress && progress->value() == progress->maximum(), 15000);
        // Formatted with the same default locale as the label, since the digit grouping differs
        // between systems: 262144 reads 262,144 in US English.
        const QString total = QLocale().toString(image.size());
        QVERIFY2(progress->labelText().contains(total + " of " + total), qPrintable(progress->labelText()));
        // Lifted once the final byte count has been seen, so that the rest of the update is not
        // slowed down.
        printer->injectFault(printersim::Fault::None);

        QTRY_VERIFY_WITH_TIMEOUT(!progress, 30000);
        QCOMPARE(QString::fromStdString(printer->setting("id-version-system")), QString("7.7.7-t"));
        QVERIFY(findLogLine(*window, "Software update sent; the printer restarts.").isValid());
        // The version is read again without the user asking.
        QTRY_COMPARE_WITH_TIMEOUT(version->text(), QString("7.7.7-t"), 15000);
        QVERIFY(child<QPushButton>(*window, "softwareBrowsePushButton")->isEnabled());
        // The printer answered after its restart: another update may follow.
        QTRY_VERIFY(upload->isEnabled());
    }

    void sensorsArePolledEveryHalfSecondOnlyWhileShown()
    {
        showPage(w, "sensorsTab");
        auto* temperature = child<QLineEdit>(*window, "sensorPrintheadTemperatureLineEdit");
        QTRY_VERIFY(!temperature->text().isEmpty());
        // The heartbeat's reads, told apart by the key set they fill: the
        // page's sensors, or the error record the heartbeat reads elsewhere.
        Kestrum::KeyValStore* sensors = &w.keySets().sensorsMap;
        QSignalSpy reads(&window->printerRequests(), &PrinterRequests::requestReadSettings);
        QSignalSpy errorReads(&window->printerRequests(), &PrinterRequests::requestReadErrors);
        // The second argument of the signal is the key set to fill. Comparing its address picks
        // out the sensor reads; getting it back from the QVariant needs the metatype declared at
        // the top.
        const auto sensorReads = [&reads, sensors] {
            return std::count_if(reads.begin(), reads.end(), [sensors](const QList<QVariant>& request) {
                return request.at(1).value<Kestrum::KeyValStore*>() == sensors;
            });
        };
        // The first tick after the tab change comes at 2000 ms, then every 500 ms.
        QTRY_VERIFY_WITH_TIMEOUT(sensorReads() >= 3, 6000);
        QCOMPARE(errorReads.count(), 0);

        showPage(w, "commandsTab");
        // Reads still under way from the Sensors page end before the spies are emptied, so they
        // cannot count against the page shown now.
        QTRY_COMPARE(window->requestsOutstanding(), 0);
        reads.clear();
        errorReads.clear();
        // Two heartbeat ticks later, neither of them read the sensors.
        QTRY_VERIFY_WITH_TIMEOUT(errorReads.count() >= 2, 10000);
        QCOMPARE(sensorReads(), 0);
    }

private:
    // Counts the requests that contain the fragment, not its occurrences: a request holding it
    // twice adds one.
    int requestCount(const char* fragment) const
    {
        int count = 0;
        for (const printersim::Request& request : printer->requests())
            if (request.text.find(fragment) != std::string::npos)
                ++count;
        return count;
    }

    bool lastRequestHas(const char* fragment) const
    {
        // One copy serves both the empty test and back(), even if a request arrives in between. An
        // empty journal gives false, so QTRY_VERIFY can poll from the start.
        const auto requests = printer->requests();
        return !requests.empty() && requests.back().text.find(fragment) != std::string::npos;
    }

    // A complete magnetic-only card job frame, as a print driver would save it.
    static QByteArray magneticJobFrame()
    {
        Kestrum::PrintOptions options;
        options.cardOptions = { { "copies", "1" } };
        const Kestrum::KeyValStore magOptions { { "coercivity", "high" }, { "format", "iso" } };
        const Kestrum::KeyValStore trackOptions;
        // The options keep plain pointers to these local stores, which must therefore outlive the
        // call that builds the frame.
        options.magOptions = &magOptions;
        options.trackOptions[0] = &trackOptions;
        Kestrum::MagData mag;
        // Fills the first track with 70 bits that are set at 0, 3, 6 and so on up to 69, 24 in
        // all.
        for (int i = 0; i < 70; ++i)
            mag.tracks[0].push_back(i % 3 == 0);
        std::vector<std::uint8_t> frame;
        Kestrum::Comms comms;
        QTemporaryDir scratch;
        // The file printer serves just to build the job: printCardToMem puts the frame into the
        // vector. Failure yields an empty array.
        auto file = comms.getFilePrinter(scratch.filePath("unused").toStdString());
        if (!file || !file->printCardToMem(options, Kestrum::ImageData {}, mag, frame))
            return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
    }

    SimulatedWindow w;
    Corvanta* window = nullptr;
    printersim::Simulator* printer = nullptr;
};

QTEST_MAIN(MaintenancePagesTest)
#include "maintenance_pages_test.moc"
