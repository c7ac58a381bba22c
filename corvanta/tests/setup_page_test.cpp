// The Setup page: its widgets alone against a stand-in window, and inside the
// real window against the simulated printer (prints, settings, calibration).
#include "fake_page_host.h"
#include "key_set_catalogue.h"
#include "operation_cases.h"
#include "page_test_support.h"
#include "pages/setup_page.h"
#include "simulated_window.h"

#include <printersim/printer_model.h>
#include <printersim/simulator.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A picture whose left half is red and right half white: red prints with
// the colour panels and, being darker than mid grey, with resin alone;
// white prints nothing.
QString writeTestImage(const QTemporaryDir& folder)
{
    // imageOptionsFollowTheWidgets() expects this 40 by 30 size back unscaled. The colours meet at
    // column 20, away from the points at one and four fifths of the card's width that
    // printedImageReachesThePrinter() samples.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is saved.
    QPainter(&image).fillRect(0, 0, 20, 30, Qt::red);
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The value a journalled set or get request carried for one key.
QString paramValue(const std::string& requestText, const char* key)
{
    // The key is escaped so that it matches literally, and the value runs up to the next "<". An
    // empty value gives an empty text, while a key that is not there gives "<absent>", which no
    // captured value can equal because it contains "<".
    const QRegularExpression param(
        QStringLiteral("<param id=\"%1\"\\s*>([^<]*)</param>").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch match = param.match(QString::fromStdString(requestText));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<absent>");
}

// Opens the write end of a named pipe from a thread of its own, again and
// again once `after` has passed: a reader blocked on the pipe, on whatever
// thread, then reads its end and goes on, so a test of a page that waits on
// the pipe fails instead of hanging the suite.
class PipeReleaser {
public:
    // The thread starts at once, so the delay counts from construction and not from the moment a
    // reader blocks.
    PipeReleaser(const QString& path, std::chrono::milliseconds after)
        : path(path)
        , thread([this, after] { run(after); })
    {
    }
    // Stops the thread and waits for it, so a releaser that goes out of scope no longer touches
    // the pipe.
    ~PipeReleaser()
    {
        {
            // The flag is set under the mutex so that the thread cannot test it, find it false and
            // go to sleep just after the notification went out.
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        stop.notify_all();
        thread.join();
    }
    // True once the write end has been opened, which needs a reader on the pipe. A test reads this
    // as proof that something was waiting there. The flag is atomic because the releaser's thread
    // sets it while the test's thread reads it.
    bool hasReleased() const { return released; }

private:
    void run(std::chrono::milliseconds after)
    {
        // The waits below give the mutex up while they sleep, which lets the destructor in to set
        // the flag.
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for() returns the predicate's value: true means the test ended within the delay,
        // and the pipe is then never touched.
        if (stop.wait_for(lock, after, [this] { return stopping; }))
            return;
        // Without a reader the open fails (ENXIO); one may come later.
        while (!stop.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping; })) {
            // The loop goes on after a success, because a second reader could block on the pipe
            // later.
            if (touchPipeWriteEnd(path))
                released = true;
        }
    }

    const QString path;
    std::mutex mutex;
    std::condition_variable stop;
    bool stopping = false;
    std::atomic<bool> released { false };
    std::thread thread; // last: it runs on the members above
};

// The shared image print case for `file`.
QJsonObject imagePrintCase(const QString& file)
{
    for (const QJsonValue& value : operationCases(QStringLiteral("image_print")))
        if (value.toObject().value(QStringLiteral("file")).toString() == file)
            return value.toObject();
    // An empty object means that no case names this file; the caller has to check for it.
    return {};
}

} // namespace

class SetupPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTemporarySettings();
        registerRequestTypes();
        // The spies store the print options as a QVariant, and the tests take them out again with
        // value<>(), which needs the type registered.
        qRegisterMetaType<Worker::ImageOptions>();
        // A failure here makes Qt Test skip all the test functions, so none runs without its
        // picture.
        QVERIFY(imageFolder.isValid());
        imagePath = writeTestImage(imageFolder);
    }

    void init()
    {
        // The key sets and the host are put in order before the page is built, since the page is
        // handed both and the host's request object. An earlier page is already gone by then,
        // thanks to cleanup().
        keySets = KeySets {};
        initialiseKeySets(keySets);
        host = FakePageHost {};
        page = std::make_unique<SetupPage>(keySets, host, *host.requests);
    }

    void cleanup()
    {
        page.reset();
        // Also reached by tests that never opened the window.
        w.close();
    }

    // --- the page alone ---

    void imageOptionsFollowTheWidgets_data();
    void imageOptionsFollowTheWidgets();
    void glintmarkChoiceFollowsSlotCount_data();
    void glintmarkChoiceFollowsSlotCount();
    void highDpiNeedsResinAndCapability_data();
    void highDpiNeedsResinAndCapability();
    void testCardsExcludeImagePrinting_data();
    void testCardsExcludeImagePrinting();
    void spinBoxesShowReadTexts_data();
    void spinBoxesShowReadTexts();
    void printNeedsALoadableImage();
    void aTestCardSaysWhenItStartsAndHowItEnded_data();
    void aTestCardSaysWhenItStartsAndHowItEnded();
    void onlyTheCompletionEndsAnImagePrint_data();
    void onlyTheCompletionEndsAnImagePrint();
    void glintmarkChoiceSurvivesARead_data();
    void glintmarkChoiceSurvivesARead();
    void browseRemembersTheFolder();
    void untickingTheOvercoatDropsTheGlintmark();
    void aNamedPipeIsRefusedWhileTheWindowKeepsTurning();
    void keySetRequestsLockEachOther();

    // --- the window against the simulated printer ---

    void printedImageReachesThePrinter_data();
    void printedImageReachesThePrinter();
    void testCardReachesThePrinter();
    void lostTestCardExchangeDisconnects();
    void printerLimitsBoundTheEjectSpeed();
    void saveSendsReadOnlyKeysWithTheirLastReadValues();
    void saveShowsThePrintersAnswer();
    void calibrationShowsTheNewDyeValues();
    void windowRefusesTheSharedImagePrintCases_data();
    void windowRefusesTheSharedImagePrintCases();

private:
    template <class W> W* widget(const char* name) { return findChildWidget<W>(page.get(), name); }
    template <class W> W* windowWidget(const char* name)
    {
        W* found = child<W>(*w.window, name);
        if (!found)
            qFatal("no widget %s in the window", name);
        return found;
    }

    // Opens the window on the simulated printer, whose state `prepare` may
    // change first, connects and shows the Setup tab once its read is back.
    void connectAndShowSetup(const std::function<void(printersim::Simulator&)>& prepare = {});

    // Lives as long as the test object, so files written here by one test or row remain for the
    // later ones.
    QTemporaryDir imageFolder;
    QString imagePath;
    KeySets keySets;
    FakePageHost host;
    // Declared after the key sets and the host it was built on, so it is destroyed before them.
    std::unique_ptr<SetupPage> page;
    SimulatedWindow w;
};

void SetupPageTest::imageOptionsFollowTheWidgets_data()
{
    // Width and height are the pixels expected for the chosen size: entry 0, CR79, gives 991 by
    // 615. slotIndex is the position in the Glintmark list, where 0 is "None", so 2 means slot 2.
    QTest::addColumn<int>("sizeIndex");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<bool>("resin");
    QTest::addColumn<bool>("overcoat");
    QTest::addColumn<int>("slotIndex");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // -1 copies: the page as it starts, its panels untouched. The tool starts
    // from the same record, so that one file gives one card from both.
    QTest::newRow("untouched") << 1 << -1 << ImageOptions {}.colour << ImageOptions {}.resin
                               << ImageOptions {}.overcoat << 0 << 1013 << 642;
    QTest::newRow("CR79 colour") << 0 << 1 << true << false << false << 0 << 991 << 615;
    QTest::newRow("CR80 resin, 3 copies") << 1 << 3 << false << true << false << 0 << 1013 << 642;
    QTest::newRow("109mm overcoat, slot 2 of 3") << 2 << 1 << true << false << true << 2 << 1287 << 642;
    QTest::newRow("128mm all panels") << 3 << 200 << true << true << true << 0 << 1512 << 642;
    QTest::newRow("140mm overcoat only, slot 3") << 4 << 2 << false << false << true << 3 << 1654 << 642;
}

void SetupPageTest::imageOptionsFollowTheWidgets()
{
    QFETCH(int, sizeIndex);
    QFETCH(int, copies);
    QFETCH(bool, colour);
    QFETCH(bool, resin);
    QFETCH(bool, overcoat);
    QFETCH(int, slotIndex);

    // Three slots make indexes 0 to 3 valid, enough for the row that picks slot 3. The update
    // fills the list and must come before the choice.
    keySets.setupMap["operation-watermark-slots"] = "3";
    page->updateSetupTabFromMap();
    auto* imageSize = widget<QComboBox>("imageSizeComboBox");
    QCOMPARE(imageSize->count(), 5);
    QCOMPARE(imageSize->currentText(), QStringLiteral("CR80"));
    imageSize->setCurrentIndex(sizeIndex);
    // The row takes its expected flags from a default ImageOptions. Here they are pinned to fixed
    // values, and the widgets are left alone, so the request further down shows whether the page
    // starts from the same values. The -1 then becomes 1, the number of copies expected from an
    // untouched page.
    if (copies < 0) {
        // As the form states them.
        QCOMPARE(colour, true);
        QCOMPARE(resin, false);
        QCOMPARE(overcoat, false);
        copies = 1;
    } else {
        // Copies must lie within the spin box's range, 200 included, or the box would change the
        // number and the comparison with the request would fail.
        widget<QSpinBox>("numberOfCopiesSpinBox")->setValue(copies);
        widget<QCheckBox>("colourCheckBox")->setChecked(colour);
        widget<QCheckBox>("resinCheckBox")->setChecked(resin);
        widget<QCheckBox>("overcoatCheckBox")->setChecked(overcoat);
    }
    auto* slotChoice = widget<QComboBox>("printGlintmarkComboBox");
    // A Glintmark can be chosen only together with the overcoat, so rows without it keep index 0.
    QCOMPARE(slotChoice->isEnabled(), overcoat);
    slotChoice->setCurrentIndex(slotIndex);
    widget<QLineEdit>("printImageLineEdit")->setText(imagePath);

    QSignalSpy prints(host.requests.get(), &PrinterRequests::requestPrintImage);
    auto* print = widget<QPushButton>("printImagePushButton");
    QVERIFY(print->isEnabled());
    print->click();
    // The request may go out after click() has returned, so the test waits for it instead of
    // counting at once.
    QTRY_COMPARE(prints.count(), 1);
    // Print and Browse stay locked from the click until handlePrintImageResult() brings the end of
    // the print.
    QVERIFY(!print->isEnabled());
    QVERIFY(!widget<QPushButton>("browseImagePushButton")->isEnabled());

    const QList<QVariant>& request = prints.first();
    QCOMPARE(request.at(0).toString(), host.printerName);
    QCOMPARE(request.at(1).value<QImage>().size(), QSize(40, 30)); // as loaded, not scaled
    QVERIFY(request.at(3).toString().isEmpty());
    const auto options = request.at(2).value<Worker::ImageOptions>();
    QCOMPARE(options.copies, copies);
    QTEST(options.imageWidth, "width");
    QTEST(options.imageHeight, "height");
    QCOMPARE(options.colour, colour);
    QCOMPARE(options.resin, resin);
    QCOMPARE(options.overcoat, overcoat);
    QCOMPARE(options.highDpi, false);
    // The list index goes into the request as the slot number without conversion, which works
    // because "None" takes position 0.
    QCOMPARE(options.glintmarkSlot, slotIndex);

    // The test gives the completion itself here, as it does in the other tests of the page alone.
    page->handlePrintImageResult(true, QString());
    QVERIFY(print->isEnabled());
    QCOMPARE(host.disconnects, 0);
}

void SetupPageTest::glintmarkChoiceFollowsSlotCount_data()
{
    // The list has one entry more than there are slots, for "None": "3" gives 4 entries. A
    // negative, missing or unreadable count leaves "None" alone, and a huge one stops at 256
    // entries, which is "None" and 255 slots.
    QTest::addColumn<QString>("slotCount");
    QTest::addColumn<int>("items");
    QTest::newRow("three") << "3" << 4;
    QTest::newRow("none") << "0" << 1;
    QTest::newRow("negative") << "-2" << 1;
    QTest::newRow("letters") << "many" << 1;
    QTest::newRow("absent") << "" << 1;
    QTest::newRow("absurdly many") << "2000000000" << 256;
}

void SetupPageTest::glintmarkChoiceFollowsSlotCount()
{
    QFETCH(QString, slotCount);
    QFETCH(int, items);
    auto* slotChoice = widget<QComboBox>("printGlintmarkComboBox");
    QCOMPARE(slotChoice->count(), 11); // "None" and ten slots until the first read
    keySets.setupMap["operation-watermark-slots"] = slotCount.toStdString();
    page->updateSetupTabFromMap();
    QCOMPARE(slotChoice->count(), items);
    QCOMPARE(slotChoice->itemText(0), QStringLiteral("None"));
    // With one entry the loop does not run, and "None" checked above is the whole list.
    for (int slot = 1; slot < items; ++slot)
        QCOMPARE(slotChoice->itemText(slot), QStringLiteral("Slot %1").arg(slot));
}

void SetupPageTest::highDpiNeedsResinAndCapability_data()
{
    // The option needs the exact text "true", resin ticked and an identity set that is not out
    // with a read. Each of the other rows breaks one of these conditions.
    QTest::addColumn<QString>("capability");
    QTest::addColumn<bool>("resin");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("identityOut"); // an identity read still holds the set
    QTest::newRow("capable, resin") << "true" << true << true << false;
    QTest::newRow("capable, no resin") << "true" << false << false << false;
    QTest::newRow("not capable") << "false" << true << false << false;
    QTest::newRow("capability in capitals") << "TRUE" << true << false << false;
    QTest::newRow("capability unknown") << "" << true << false << false;
    QTest::newRow("capable, identity being read") << "true" << true << false << true;
}

void SetupPageTest::highDpiNeedsResinAndCapability()
{
    QFETCH(QString, capability);
    QFETCH(bool, resin);
    QFETCH(bool, offered);
    QFETCH(bool, identityOut);
    keySets.identityMap["id-capability-600dpi"] = capability.toStdString();
    // Marks the set as held by a request. The capability is "true" in that row too, so the option
    // stays off only if the page asks the host before it trusts the set.
    if (identityOut)
        host.keySetsOut.insert(&keySets.identityMap);
    auto* highDpi = widget<QCheckBox>("highDpiCheckBox");
    auto* resinBox = widget<QCheckBox>("resinCheckBox");
    QVERIFY(!highDpi->isEnabled());

    // No update is called after the capability was stored, so the page must look it up when the
    // resin box changes.
    resinBox->setChecked(resin);
    QCOMPARE(highDpi->isEnabled(), offered);
    // Only the row with every condition met goes on; the steps below need the option available.
    if (!offered)
        return;

    highDpi->setChecked(true);
    // Test cards take the option away and leave it ticked.
    widget<QGroupBox>("testPrintGroupBox")->setChecked(true);
    QVERIFY(!highDpi->isEnabled());
    widget<QGroupBox>("testPrintGroupBox")->setChecked(false);
    QVERIFY(highDpi->isEnabled());
    QVERIFY(highDpi->isChecked());
    // A refresh keeps the choice while resin stays on.
    page->updateSetupTabFromMap();
    QVERIFY(highDpi->isEnabled() && highDpi->isChecked());
    // Without resin there is no 600 DPI print, ticked or not.
    resinBox->setChecked(false);
    QVERIFY(!highDpi->isEnabled());
    QVERIFY(!highDpi->isChecked());
}

void SetupPageTest::testCardsExcludeImagePrinting_data()
{
    QTest::addColumn<bool>("overcoat");
    QTest::newRow("overcoat ticked") << true;
    QTest::newRow("overcoat unticked") << false;
}

void SetupPageTest::testCardsExcludeImagePrinting()
{
    QFETCH(bool, overcoat);
    widget<QCheckBox>("overcoatCheckBox")->setChecked(overcoat);
    // With an existing file chosen the Print button is enabled, which the first loop over the
    // image widgets expects.
    widget<QLineEdit>("printImageLineEdit")->setText(imagePath);
    // The Glintmark label and list are left out because they depend on the overcoat as well, and
    // are checked one by one below.
    const char* imageWidgets[] = { "printImageLabel", "printImageLineEdit", "browseImagePushButton",
        "printImagePushButton", "numberOfCopiesLabel", "numberOfCopiesSpinBox", "imageSizeLabel",
        "imageSizeComboBox", "colourCheckBox", "resinCheckBox", "overcoatCheckBox" };
    auto* group = widget<QGroupBox>("testPrintGroupBox");
    auto* testButton = widget<QPushButton>("testPrintPushButton");
    auto* testChoice = widget<QComboBox>("testPrintComboBox");

    QVERIFY(!group->isChecked());
    QVERIFY(!testButton->isEnabled());
    QVERIFY(!testChoice->isEnabled());
    for (const char* name : imageWidgets)
        QVERIFY2(widget<QWidget>(name)->isEnabled(), name);

    group->setChecked(true);
    QVERIFY(testButton->isEnabled());
    QVERIFY(testChoice->isEnabled());
    for (const char* name : imageWidgets)
        QVERIFY2(!widget<QWidget>(name)->isEnabled(), name);
    // Off in both rows, so a ticked overcoat does not keep the Glintmark choice available while
    // test cards are on.
    QVERIFY(!widget<QLabel>("printGlintmarkLabel")->isEnabled());
    QVERIFY(!widget<QComboBox>("printGlintmarkComboBox")->isEnabled());
    // An image print answered while test cards are on leaves image printing off.
    page->handlePrintImageResult(true, QString());
    QVERIFY(!widget<QPushButton>("printImagePushButton")->isEnabled());
    QVERIFY(!widget<QPushButton>("browseImagePushButton")->isEnabled());

    group->setChecked(false);
    QVERIFY(!testButton->isEnabled());
    for (const char* name : imageWidgets)
        QVERIFY2(widget<QWidget>(name)->isEnabled(), name);
    // Leaving test cards must bring back the state that the overcoat asks for, not simply enable
    // everything.
    QCOMPARE(widget<QLabel>("printGlintmarkLabel")->isEnabled(), overcoat);
    QCOMPARE(widget<QComboBox>("printGlintmarkComboBox")->isEnabled(), overcoat);
}

void SetupPageTest::spinBoxesShowReadTexts_data()
{
    // A text that is no number reads as 0, and a spin box brings a value outside its range to the
    // nearest limit. So "abc" shows 90 for the flip angle, an empty eject speed shows 20 and a
    // reject distance of 999 shows 200. Digits before a unit count, and "0x10" stops at the x and
    // reads as 0.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("spinBox");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("shown");
    QTest::newRow("flip angle letters") << "operation-flip-direction"
                                        << "flipAngleSpinBox"
                                        << "abc" << 90;
    QTest::newRow("flip angle with unit") << "operation-flip-direction"
                                          << "flipAngleSpinBox"
                                          << "200deg" << 200;
    QTest::newRow("eject speed absent") << "operation-eject-speed"
                                        << "ejectSpeedSpinBox"
                                        << "" << 20;
    QTest::newRow("contactless hexadecimal") << "contactless-offset"
                                             << "contactlessEncodingSpinBox"
                                             << "0x10" << 0;
    QTest::newRow("contactless unscaled") << "contactless-offset"
                                          << "contactlessEncodingSpinBox"
                                          << "26500" << 26500;
    QTest::newRow("power negative") << "delta-print-power"
                                    << "printheadPowerSpinBox"
                                    << "-3" << -3;
    QTest::newRow("vertical position off a step") << "print-transverse-offset"
                                                  << "imageYSpinBox"
                                                  << " 100" << 100;
    QTest::newRow("reject distance too far") << "operation-reject-distance"
                                             << "rejectDistanceSpinBox"
                                             << "999" << 200;
}

void SetupPageTest::spinBoxesShowReadTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, spinBox);
    QFETCH(QString, value);
    // Only the key under test changes; the rest of the set stays as initialiseKeySets() left it.
    keySets.setupMap[key.toStdString()] = value.toStdString();
    page->updateSetupTabFromMap();
    QTEST(widget<QSpinBox>(qPrintable(spinBox))->value(), "shown");
}

void SetupPageTest::printNeedsALoadableImage()
{
    auto* path = widget<QLineEdit>("printImageLineEdit");
    auto* print = widget<QPushButton>("printImagePushButton");
    QVERIFY(!print->isEnabled());
    // Typing a path only checks that the file is there. Whether it holds a picture comes out after
    // the click, as the second half of this test shows.
    path->setText(imageFolder.filePath(QStringLiteral("missing.png")));
    QVERIFY(!print->isEnabled());
    path->setText(imagePath);
    QVERIFY(print->isEnabled());

    // The name ends in .png but the content is plain text, so the refusal must come from reading
    // the file and not from its name.
    const QString notAnImage = imageFolder.filePath(QStringLiteral("notes.png"));
    QFile file(notAnImage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    path->setText(notAnImage);
    QSignalSpy prints(host.requests.get(), &PrinterRequests::requestPrintImage);
    print->click();
    // The refusal may arrive after click() has returned. Once it has, no print request may have
    // gone out.
    QTRY_COMPARE(host.errors.size(), 1);
    QCOMPARE(prints.count(), 0);
    QCOMPARE(host.errors.first(),
        QStringLiteral(
            "Selected file \"%1\" is not a picture that can be printed (PNG, JPEG, BMP, GIF, ...): "
            "Unsupported image format.")
            .arg(notAnImage));
    // No print is running after a refusal, so both buttons must be usable again without a
    // completion from the worker.
    QVERIFY(print->isEnabled());
    QVERIFY(widget<QPushButton>("browseImagePushButton")->isEnabled());
}

void SetupPageTest::aTestCardSaysWhenItStartsAndHowItEnded_data()
{
    // The record holds fields parted by tabs, and the third one is the sentence shown to the user.
    // Only lost communication disconnects the host; a printer that refuses the card has answered,
    // so the connection stays.
    QTest::addColumn<bool>("commsOk");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("disconnects");
    QTest::newRow("printed") << true << QString() << QStringList { "Test card printed." } << QStringList()
                             << 0;
    QTest::newRow("refused")
        << true << "12\tNo card\tLoad cards into the hopper.\ttrue\ttrue" << QStringList()
        << QStringList { "The printer did not print the test card: Load cards into the hopper." } << 0;
    QTest::newRow("printer lost")
        << false << QString() << QStringList()
        << QStringList { "The test card was not printed: the printer stopped answering. "
                         "Connect again and repeat the print." }
        << 1;
}

void SetupPageTest::aTestCardSaysWhenItStartsAndHowItEnded()
{
    QFETCH(bool, commsOk);
    QFETCH(QString, record);
    QFETCH(QStringList, messages);
    widget<QGroupBox>("testPrintGroupBox")->setChecked(true);
    auto* card = widget<QComboBox>("testPrintComboBox");
    widget<QPushButton>("testPrintPushButton")->click();
    // The start message must be there before any result is handed in, and it names the card chosen
    // in the list.
    QCOMPARE(host.messages, QStringList { "Printing test card \"" + card->currentText() + "\"..." });
    page->handlePrintTestCardResult(commsOk, record);
    // Skips the start message checked above. For the refused and the lost card nothing more may
    // follow among the messages, since their text goes to the errors.
    QCOMPARE(host.messages.mid(1), messages);
    QTEST(host.errors, "errors");
    QTEST(host.disconnects, "disconnects");
}

void SetupPageTest::onlyTheCompletionEndsAnImagePrint_data()
{
    // Both actions make the page work out again whether Print is available, once through the group
    // box and once through the path field. Neither may unlock a print that is still out.
    QTest::addColumn<bool>("toggleTestCards");
    QTest::addColumn<bool>("retypePath");
    QTest::newRow("test cards ticked and unticked") << true << false;
    QTest::newRow("path typed again") << false << true;
}

void SetupPageTest::onlyTheCompletionEndsAnImagePrint()
{
    QFETCH(bool, toggleTestCards);
    QFETCH(bool, retypePath);
    auto* print = widget<QPushButton>("printImagePushButton");
    widget<QLineEdit>("printImageLineEdit")->setText(imagePath);
    QSignalSpy prints(host.requests.get(), &PrinterRequests::requestPrintImage);
    print->click();
    QTRY_COMPARE(prints.count(), 1);

    if (toggleTestCards) {
        widget<QGroupBox>("testPrintGroupBox")->setChecked(true);
        // Without a print under way this unticking enables Print and Browse again, as
        // testCardsExcludeImagePrinting() shows.
        widget<QGroupBox>("testPrintGroupBox")->setChecked(false);
    }
    if (retypePath) {
        // The path ends up the same as before, so a page that looked only at the file would offer
        // Print again here.
        widget<QLineEdit>("printImageLineEdit")->clear();
        widget<QLineEdit>("printImageLineEdit")->setText(imagePath);
    }
    QVERIFY(!print->isEnabled());
    QVERIFY(!widget<QPushButton>("browseImagePushButton")->isEnabled());

    // Only now may the buttons come back, and they must do so without another change to the
    // widgets.
    page->handlePrintImageResult(true, QString());
    QVERIFY(print->isEnabled());
    QVERIFY(widget<QPushButton>("browseImagePushButton")->isEnabled());
}

void SetupPageTest::glintmarkChoiceSurvivesARead_data()
{
    // Index 3 stands for slot 3. With 5 or 8 slots it still exists and is kept; with 2 slots the
    // list ends at index 2, and the choice falls back to 0, "None".
    QTest::addColumn<QString>("slotCount");
    QTest::addColumn<int>("kept");
    QTest::newRow("same count") << "5" << 3;
    QTest::newRow("more slots") << "8" << 3;
    QTest::newRow("slot gone") << "2" << 0;
}

void SetupPageTest::glintmarkChoiceSurvivesARead()
{
    QFETCH(QString, slotCount);
    QFETCH(int, kept);
    auto* slotChoice = widget<QComboBox>("printGlintmarkComboBox");
    keySets.setupMap["operation-watermark-slots"] = "5";
    page->updateSetupTabFromMap();
    // Chosen between two reads: the second one rebuilds the list and would lose the choice unless
    // the page puts it back.
    slotChoice->setCurrentIndex(3);
    keySets.setupMap["operation-watermark-slots"] = slotCount.toStdString();
    page->updateSetupTabFromMap();
    QCOMPARE(slotChoice->currentIndex(), kept);
}

void SetupPageTest::browseRemembersTheFolder()
{
    // Starts from a folder other than the picture's, so that a page that failed to store the new
    // one is noticed.
    host.folders[PageHost::Folder::Image] = QDir::tempPath();
    // Set up before the click, as the dialog may hold click() until it is answered. It is deleted
    // right after, so it cannot answer the dialog of the second half.
    std::unique_ptr<QTimer> answer(answerFileDialog(imagePath));
    widget<QPushButton>("browseImagePushButton")->click();
    answer.reset();
    QCOMPARE(widget<QLineEdit>("printImageLineEdit")->text(), imagePath);
    QCOMPARE(host.folders.value(PageHost::Folder::Image), imageFolder.path());
    QVERIFY(widget<QPushButton>("printImagePushButton")->isEnabled());

    // Cancelling keeps the path and the folder.
    host.folders[PageHost::Folder::Image] = QDir::tempPath();
    answer.reset(answerFileDialog(QString()));
    widget<QPushButton>("browseImagePushButton")->click();
    answer.reset();
    QCOMPARE(widget<QLineEdit>("printImageLineEdit")->text(), imagePath);
    QCOMPARE(host.folders.value(PageHost::Folder::Image), QDir::tempPath());
}

void SetupPageTest::untickingTheOvercoatDropsTheGlintmark()
{
    keySets.setupMap["operation-watermark-slots"] = "3";
    page->updateSetupTabFromMap();
    auto* overcoat = widget<QCheckBox>("overcoatCheckBox");
    auto* slotChoice = widget<QComboBox>("printGlintmarkComboBox");
    // A click rather than setChecked(), so that the box changes the way a user changes it.
    overcoat->click();
    QVERIFY(overcoat->isChecked());
    slotChoice->setCurrentIndex(2);

    overcoat->click();
    QVERIFY(!slotChoice->isEnabled());
    QCOMPARE(slotChoice->currentText(), QStringLiteral("None"));
    // Ticked again, the overcoat offers the slots but asks for none.
    overcoat->click();
    QVERIFY(slotChoice->isEnabled());
    QCOMPARE(slotChoice->currentIndex(), 0);
    // Slot 2 is chosen once more and the overcoat taken away again, so the request below would
    // carry a 2 if the page sent a choice that is no longer valid.
    slotChoice->setCurrentIndex(2);
    overcoat->click();

    widget<QLineEdit>("printImageLineEdit")->setText(imagePath);
    QSignalSpy prints(host.requests.get(), &PrinterRequests::requestPrintImage);
    widget<QPushButton>("printImagePushButton")->click();
    QTRY_COMPARE(prints.count(), 1);
    const auto options = prints.first().at(2).value<Worker::ImageOptions>();
    QCOMPARE(options.overcoat, false);
    // The request must agree with what the page shows: no overcoat, and therefore slot 0.
    QCOMPARE(options.glintmarkSlot, 0);
    QVERIFY2(host.errors.isEmpty(), qPrintable(host.errors.join('\n')));
}

// The pipe is read from a thread of its own or refused unopened; opened on
// the GUI thread it would freeze the window until some writer appeared.
void SetupPageTest::aNamedPipeIsRefusedWhileTheWindowKeepsTurning()
{
    if (!nonFilesInFoldersBlockReaders())
        QSKIP("No pipe in a folder here can block its reader.");
    const QJsonObject pipeCase = imagePrintCase(QStringLiteral("fifo"));
    // imagePrintCase() returns an empty object when the shared cases have no such entry, and the
    // expected sentence would then be missing.
    QVERIFY(!pipeCase.isEmpty());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pipe = imageCaseFile(QDir(folder.path()), QStringLiteral("fifo"));
    // Makes sure that the path really is something other than a regular file, or the test would
    // pass without a pipe.
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());

    // Shorter than the 15 seconds allowed for the refusal below. A page that blocks on the pipe is
    // let go after 4 seconds, still gives an answer in time, and then fails the hasReleased()
    // check with a clear message.
    constexpr std::chrono::milliseconds releaseAfter { 4000 };
    // Declared after the folder, so its thread has ended before the folder and the pipe in it are
    // removed.
    PipeReleaser releaser(pipe, releaseAfter);
    widget<QLineEdit>("printImageLineEdit")->setText(pipe);
    QSignalSpy prints(host.requests.get(), &PrinterRequests::requestPrintImage);
    auto* print = widget<QPushButton>("printImagePushButton");
    // The pipe exists, so Print is offered for it; the refusal has to come after the click.
    QVERIFY(print->isEnabled());
    print->click();
    QTRY_COMPARE_WITH_TIMEOUT(host.errors.size(), 1, 15000);

    QCOMPARE(host.errors.first(), caseRefusal(pipeCase).replace("{path}", pipe));
    // A read that blocked on the pipe (on the GUI thread or not) would have
    // ended only when the releaser wrote to it.
    QVERIFY2(!releaser.hasReleased(), "the refusal waited for a writer on the pipe");
    QCOMPARE(prints.count(), 0);
    QVERIFY(print->isEnabled());
}

void SetupPageTest::keySetRequestsLockEachOther()
{
    QSignalSpy reads(host.requests.get(), &PrinterRequests::requestReadSettings);
    QSignalSpy writes(host.requests.get(), &PrinterRequests::requestWriteSettings);
    QSignalSpy calibrations(host.requests.get(), &PrinterRequests::requestCalibrateDyeCtrl);
    // Refresh, save and calibrate all hand the same setup set to the worker, so each of them has
    // to lock all three.
    const char* buttons[] = { "refreshSetupPushButton", "saveSetupPushButton", "calibrateDyeCtrlPushButton" };
    for (const char* pressed : buttons) {
        // Made anew in each round and gone at its end. For the two buttons that ask nothing it has
        // nothing to answer.
        MessageBoxAnswerer yes(QMessageBox::Yes); // the calibration asks first
        widget<QPushButton>(pressed)->click();
        // The worker holds the setup key set now; none of the three may touch it.
        for (const char* name : buttons)
            QVERIFY2(!widget<QPushButton>(name)->isEnabled(), name);
        // Stands in for the worker's answer. All three buttons must come back, whichever of them
        // was pressed, or the next round could not click its own.
        page->settingsRequestCompleted();
        for (const char* name : buttons)
            QVERIFY2(widget<QPushButton>(name)->isEnabled(), name);
    }
    // Each button was pressed once, so one request of each kind shows that no button also set off
    // another's request.
    QCOMPARE(reads.count(), 1);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(calibrations.count(), 1);
    // Compares addresses, so each request must carry the page's own setup set.
    QCOMPARE(keySetArg(reads.first().at(1)), &keySets.setupMap);
    QCOMPARE(keySetArg(writes.first().at(1)), &keySets.setupMap);
    QCOMPARE(keySetArg(calibrations.first().at(1)), &keySets.setupMap);
}

void SetupPageTest::connectAndShowSetup(const std::function<void(printersim::Simulator&)>& prepare)
{
    openWindow(w);
    // A failed check inside openWindow() returns only from that function, so this one has to look
    // for the failure and stop by itself. The same goes for connectWindow() below.
    if (QTest::currentTestFailed())
        return;
    // Runs with the window open but not yet connected, so whatever it changes is already in place
    // when the window first reads the printer.
    if (prepare)
        prepare(w.sim());
    windowWidget<QCheckBox>("statusCheckBox")->setChecked(true); // the full activity log
    connectWindow(w);
    if (QTest::currentTestFailed())
        return;

    auto* tabs = windowWidget<QTabWidget>("mainTabWidget");
    // Ties the tab's position to both its title and its page, so a change in the order of the tabs
    // is noticed here.
    QCOMPARE(tabs->tabText(2), QStringLiteral("Setup"));
    QCOMPARE(tabs->widget(2)->objectName(), QStringLiteral("setupTab"));
    showPage(w, "setupTab");
    // The refresh button is locked while the setup set is out, so its return means that the read
    // is done and the widgets hold the simulator's values.
    QTRY_VERIFY(windowWidget<QPushButton>("refreshSetupPushButton")->isEnabled());
}

void SetupPageTest::printedImageReachesThePrinter_data()
{
    QTest::addColumn<int>("sizeIndex");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<bool>("resin");
    QTest::addColumn<bool>("overcoat");
    QTest::addColumn<bool>("highDpi");
    QTest::addColumn<int>("slotIndex");
    // The size in pixels of the printed card. At 600 DPI both sides double: CR80 goes from 1013 by
    // 642 to 2026 by 1284.
    QTest::addColumn<QSize>("cardSize");
    QTest::addColumn<QString>("panels");
    // leftColour is what the red half of the picture becomes: red with the colour panels, black
    // with resin alone.
    QTest::addColumn<QColor>("leftColour");

    QTest::newRow("CR79 colour") << 0 << true << false << false << false << 0 << QSize(991, 615) << "ymc"
                                 << QColor(Qt::red);
    QTest::newRow("CR80 resin at 600 DPI")
        << 1 << false << true << false << true << 0 << QSize(2026, 1284) << "k" << QColor(Qt::black);
    QTest::newRow("140mm colour and overcoat, Glintmark slot 2 of 3")
        << 4 << true << false << true << false << 2 << QSize(1654, 642) << "ymco" << QColor(Qt::red);
}

void SetupPageTest::printedImageReachesThePrinter()
{
    QFETCH(int, sizeIndex);
    QFETCH(bool, colour);
    QFETCH(bool, resin);
    QFETCH(bool, overcoat);
    QFETCH(bool, highDpi);
    QFETCH(int, slotIndex);
    QFETCH(QSize, cardSize);
    QFETCH(QColor, leftColour);
    connectAndShowSetup([](printersim::Simulator& sim) { sim.setSetting("operation-watermark-slots", "3"); });
    // Three slots and "None", which shows that the value set before connecting has reached the
    // page.
    QCOMPARE(windowWidget<QComboBox>("printGlintmarkComboBox")->count(), 4);

    windowWidget<QLineEdit>("printImageLineEdit")->setText(imagePath);
    windowWidget<QComboBox>("imageSizeComboBox")->setCurrentIndex(sizeIndex);
    windowWidget<QCheckBox>("colourCheckBox")->setChecked(colour);
    // Resin comes before the 600 DPI box and the overcoat before the Glintmark list, since each of
    // the later choices is available only once the earlier one is ticked.
    windowWidget<QCheckBox>("resinCheckBox")->setChecked(resin);
    windowWidget<QCheckBox>("overcoatCheckBox")->setChecked(overcoat);
    // The simulated printer reports the 600 DPI capability.
    QCOMPARE(windowWidget<QCheckBox>("highDpiCheckBox")->isEnabled(), resin);
    windowWidget<QCheckBox>("highDpiCheckBox")->setChecked(highDpi);
    windowWidget<QComboBox>("printGlintmarkComboBox")->setCurrentIndex(slotIndex);
    auto* print = windowWidget<QPushButton>("printImagePushButton");
    print->click();
    QVERIFY(!print->isEnabled());
    // Print stays locked until the completion arrives, so its return marks the end of the job, and
    // the card's file can be looked at.
    QTRY_VERIFY_WITH_TIMEOUT(print->isEnabled(), 20000);
    QVERIFY(w.window->isConnected());

    // The name holds only if this is the first card of this simulator, so the test must not print
    // anything before it.
    const QString card = QDir(QString::fromStdString(w.sim().outputDir())).filePath("card-0001-side0.png");
    QVERIFY2(QFile::exists(card), qPrintable(card));
    const QImage printed(card);
    QCOMPARE(printed.size(), cardSize);
    QTEST(printed.text(QStringLiteral("Panels")), "panels");
    // QImage::text() gives an empty text for a missing entry, so without a slot the card must
    // carry no slot entry, or an empty one.
    QCOMPARE(
        printed.text(QStringLiteral("Glintmark-Slot")), slotIndex ? QString::number(slotIndex) : QString());
    // The samples lie on the middle row, well away from the edge between the colours. For a card
    // 991 pixels wide they are at 198 and 792, on either side of the middle at 495.
    const int y = cardSize.height() / 2;
    QCOMPARE(QColor(printed.pixel(cardSize.width() / 5, y)), leftColour);
    QCOMPARE(QColor(printed.pixel(cardSize.width() * 4 / 5, y)), QColor(Qt::white));
}

void SetupPageTest::testCardReachesThePrinter()
{
    connectAndShowSetup();
    auto* group = windowWidget<QGroupBox>("testPrintGroupBox");
    group->setChecked(true);
    windowWidget<QComboBox>("testPrintComboBox")->setCurrentIndex(1);
    // Drops the requests made while connecting and reading, so that the search below sees only
    // those sent from here on.
    w.sim().clearJournal();
    windowWidget<QPushButton>("testPrintPushButton")->click();
    // The whole group is locked while a test card is out, and its return is the sign that the
    // answer has come.
    QVERIFY(!group->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(group->isEnabled(), 20000);
    QVERIFY(w.window->isConnected());

    int testCards = 0;
    w.sim().withModel([&](printersim::PrinterModel& model) { testCards = model.testCardsPrinted; });
    QCOMPARE(testCards, 1);
    // The counter shows that one card was printed but not which one; the request text shows that
    // it was the list's second entry.
    bool skewTestSent = false;
    for (const printersim::Request& request : w.sim().requests())
        skewTestSent = skewTestSent || request.text.find("skew-test") != std::string::npos;
    QVERIFY(skewTestSent);
}

// The group is asked with isEnabledTo() and not isEnabled(): once the window has disconnected, the
// tab around it is disabled, and isEnabled() would be false whatever the page did with the group
// itself.
void SetupPageTest::lostTestCardExchangeDisconnects()
{
    connectAndShowSetup();
    windowWidget<QGroupBox>("testPrintGroupBox")->setChecked(true);
    // Every reply breaks off, so the heartbeat may notice first; either way
    // the page must not stay locked once the test card's answer is in.
    w.sim().injectFault(printersim::Fault::DropInText, -1);
    windowWidget<QPushButton>("testPrintPushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.window->isConnected(), 15000);
    // The whole tab is disabled now; the group itself must be usable again.
    QTRY_VERIFY_WITH_TIMEOUT(
        windowWidget<QGroupBox>("testPrintGroupBox")->isEnabledTo(windowWidget<QWidget>("setupTab")), 15000);
    // Losing the printer takes the user back to the first tab.
    QCOMPARE(windowWidget<QTabWidget>("mainTabWidget")->currentIndex(), 0);
    const QString log = windowWidget<QTextEdit>("activityLogTextEdit")->toPlainText();
    // Whichever request noticed the loss first, the log must still say what became of the test
    // card.
    QVERIFY2(log.contains(QStringLiteral("The test card was not printed")), qPrintable(log));
}

void SetupPageTest::printerLimitsBoundTheEjectSpeed()
{
    connectAndShowSetup([](printersim::Simulator& sim) {
        sim.withModel([](printersim::PrinterModel& model) {
            // Limits belong to the model's settings and are texts like the values. They are set
            // before connecting, which is when the window gets to know them.
            model.settings["operation-eject-speed"].minValue = "100";
            model.settings["operation-eject-speed"].maxValue = "800";
        });
    });
    auto* speed = windowWidget<QSpinBox>("ejectSpeedSpinBox");
    QCOMPARE(speed->minimum(), 100);
    QCOMPARE(speed->maximum(), 800);
    // The spin box itself brings values in: 20 becomes 100 and 1500 becomes 800, so a value
    // outside the printer's limits cannot even be entered.
    speed->setValue(20);
    QCOMPARE(speed->value(), 100);
    speed->setValue(1500);
    QCOMPARE(speed->value(), 800);
    // The reject speed has the printer's own wide limits.
    QCOMPARE(windowWidget<QSpinBox>("rejectSpeedSpinBox")->maximum(), 1500);
}

void SetupPageTest::saveSendsReadOnlyKeysWithTheirLastReadValues()
{
    connectAndShowSetup();
    printersim::Simulator& sim = w.sim();
    // Kept for later, because the simulator's value is about to move away from what the page has
    // read.
    const QString readRed = QString::fromStdString(sim.setting("print-duty-cycle-red"));
    QCOMPARE(windowWidget<QLineEdit>("dyeRedLineEdit")->text(), readRed);
    // The printer's value moves on after the read; the page still holds the old one.
    sim.setSetting("print-duty-cycle-red", "77");
    // A change to a key that can be written, so the request can be seen to carry both an edited
    // value and values that were only read.
    windowWidget<QSpinBox>("printheadPowerSpinBox")->setValue(-4);
    sim.clearJournal();
    windowWidget<QPushButton>("saveSetupPushButton")->click();
    // With no request outstanding, the write has been answered and the page has taken in the
    // answer.
    QTRY_COMPARE_WITH_TIMEOUT(w.window->requestsOutstanding(), 0, 10000);

    // Keeps the last request that contains "<set", in case more than one was sent.
    std::string set;
    for (const printersim::Request& request : sim.requests())
        if (request.text.find("<set") != std::string::npos)
            set = request.text;
    QVERIFY(!set.empty());
    // The value goes out as the page last read it, not as the 77 that the printer holds by now.
    QCOMPARE(paramValue(set, "print-duty-cycle-red"), readRed);
    QCOMPARE(paramValue(set, "print-duty-cycle-green"),
        QString::fromStdString(sim.setting("print-duty-cycle-green")));
    // The test edits neither the slot count nor the flip angle; their values must go out with the
    // save all the same.
    QCOMPARE(paramValue(set, "operation-watermark-slots"), QStringLiteral("4"));
    QCOMPARE(paramValue(set, "delta-print-power"), QStringLiteral("-4"));
    QCOMPARE(paramValue(set, "operation-flip-direction"), QStringLiteral("181"));
    // Read-only: the printer kept its value and says so in its answer.
    QCOMPARE(sim.setting("print-duty-cycle-red"), std::string("77"));
    // The field showed the old value until now, so 77 can only have come from the answer to the
    // save.
    QCOMPARE(windowWidget<QLineEdit>("dyeRedLineEdit")->text(), QStringLiteral("77"));
}

void SetupPageTest::saveShowsThePrintersAnswer()
{
    connectAndShowSetup();
    printersim::Simulator& sim = w.sim();
    // A printer stricter than the limits it reported at connection clamps the save.
    sim.withModel(
        [](printersim::PrinterModel& model) { model.settings["operation-eject-speed"].maxValue = "500"; });
    // The page still has the limits from the connection, so the box accepts 900 and the clamping
    // is left to the printer. Had the limit been lowered before connecting, the box would have
    // stopped at 500 by itself and the test would show nothing about the answer.
    windowWidget<QSpinBox>("ejectSpeedSpinBox")->setValue(900);
    windowWidget<QSpinBox>("contactlessEncodingSpinBox")->setValue(31200);
    windowWidget<QSpinBox>("imageYSpinBox")->setValue(-170);
    auto* save = windowWidget<QPushButton>("saveSetupPushButton");
    save->click();
    // Save is locked while the request is out, so its return below means that the answer has been
    // handled.
    QVERIFY(!save->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 10000);

    QCOMPARE(sim.setting("operation-eject-speed"), std::string("500"));
    QCOMPARE(sim.setting("contactless-offset"), std::string("31200"));
    QCOMPARE(sim.setting("print-transverse-offset"), std::string("-170"));
    // The page must drop the 900 that was typed and show the 500 the printer settled on.
    QCOMPARE(windowWidget<QSpinBox>("ejectSpeedSpinBox")->value(), 500);
    QCOMPARE(windowWidget<QSpinBox>("contactlessEncodingSpinBox")->value(), 31200);
    QVERIFY(w.window->isConnected());
}

void SetupPageTest::calibrationShowsTheNewDyeValues()
{
    connectAndShowSetup();
    printersim::Simulator& sim = w.sim();
    // Kept so that the last checks can tell new values from the ones shown before the calibration.
    const QString before = windowWidget<QLineEdit>("dyeCurrentLineEdit")->text();
    auto* calibrate = windowWidget<QPushButton>("calibrateDyeCtrlPushButton");
    // The calibration asks first; the answerer has to be in place before the click.
    MessageBoxAnswerer yes(QMessageBox::Yes);
    calibrate->click();
    // Checked on its own, so that a calibration that started without asking is noticed.
    QVERIFY(yes.answered());
    QVERIFY(!calibrate->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(calibrate->isEnabled(), 20000);

    const std::pair<const char*, const char*> dye[] = {
        { "print-duty-cycle-red", "dyeRedLineEdit" },
        { "print-duty-cycle-green", "dyeGreenLineEdit" },
        { "print-duty-cycle-blue", "dyeBlueLineEdit" },
        { "print-dye-current", "dyeCurrentLineEdit" },
    };
    for (const auto& [key, edit] : dye) {
        // A key missing from the simulator would give an empty text, which an empty field would
        // match, so that case is ruled out first.
        QVERIFY(!sim.setting(key).empty());
        QCOMPARE(windowWidget<QLineEdit>(edit)->text(), QString::fromStdString(sim.setting(key)));
    }
    // The comparisons in the loop would also pass if nothing had been calibrated; this one
    // requires a change.
    QVERIFY(windowWidget<QLineEdit>("dyeCurrentLineEdit")->text() != before);
    QVERIFY(windowWidget<QLineEdit>("dyeRedLineEdit")->isReadOnly());
}

void SetupPageTest::windowRefusesTheSharedImagePrintCases_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("overcoat");
    QTest::addColumn<int>("glintmark");
    QTest::addColumn<bool>("highDpi");
    QTest::addColumn<QVariantMap>("printerSettings");
    QTest::addColumn<QString>("refusal");
    const QJsonArray cases = operationCases(QStringLiteral("image_print"));
    // Without this check an empty list of cases would leave the test without rows and nobody would
    // notice.
    QVERIFY(!cases.isEmpty());
    // Each row comes from the case list shared with the tool. A field that a case leaves out takes
    // a default: one copy, overcoat on, no Glintmark and no 600 DPI. The window's widgets are then
    // set to those values explicitly.
    for (const QJsonValue& value : cases) {
        const QJsonObject c = value.toObject();
        // Choices the page's widgets cannot make are the tool's alone.
        if (!c.value("window").toBool(true))
            continue;
        // Where no pipe lives in a folder the case's file is the null device,
        // which no file dialog offers and the page does not take as a file.
        if (c.value("file").toString() == QLatin1String("fifo") && !nonFilesInFoldersBlockReaders())
            continue;
        QTest::newRow(qPrintable(c.value("name").toString()))
            << c.value("file").toString() << c.value("copies").toInt(1) << c.value("overcoat").toBool(true)
            << c.value("glintmark").toInt(0) << c.value("highDpi").toBool(false)
            << c.value("printer").toObject().toVariantMap() << caseRefusal(c);
    }
}

// Each refused with the layer's sentence in the window's log, in red, and no
// card job reaches the printer.
void SetupPageTest::windowRefusesTheSharedImagePrintCases()
{
    QFETCH(QString, file);
    QFETCH(int, copies);
    QFETCH(bool, overcoat);
    QFETCH(int, glintmark);
    QFETCH(bool, highDpi);
    QFETCH(QVariantMap, printerSettings);
    QFETCH(QString, refusal);
    connectAndShowSetup();
    // Puts the case's printer settings straight into the window's key sets, as if they had been
    // read, without changing the simulator. The page shows them only after the update below.
    storeAsRead(w.keySets(), printerSettings);
    auto* setupPage = qobject_cast<SetupPage*>(windowWidget<QWidget>("setupTab"));
    QVERIFY(setupPage);
    setupPage->updateSetupTabFromMap();

    const QString path = imageCaseFile(QDir(imageFolder.path()), file);
    // A file goes missing after it was chosen: Print is offered only for
    // files that are there.
    const bool missing = file == QLatin1String("missing");
    // An empty file is enough, since only its existence matters here: it makes the path acceptable
    // when it is typed, and it is removed before the click.
    if (missing)
        QFile(path).open(QIODevice::WriteOnly);
    windowWidget<QLineEdit>("printImageLineEdit")->setText(path);
    if (missing)
        QVERIFY(QFile::remove(path));
    auto* copiesBox = windowWidget<QSpinBox>("numberOfCopiesSpinBox");
    copiesBox->setValue(copies);
    // A spin box silently brings a number outside its range in, and the case would then try
    // another number than it states.
    QCOMPARE(copiesBox->value(), copies);
    windowWidget<QCheckBox>("overcoatCheckBox")->setChecked(overcoat);
    auto* slotChoice = windowWidget<QComboBox>("printGlintmarkComboBox");
    // A case with a Glintmark slot needs the overcoat; with the list disabled, no user could make
    // that choice.
    QVERIFY(glintmark == 0 || slotChoice->isEnabled());
    slotChoice->setCurrentIndex(glintmark);
    // An index beyond the list would leave no entry chosen, so a case that asks for a slot the
    // page does not offer fails here and not at the refusal.
    QCOMPARE(slotChoice->currentIndex(), glintmark);
    if (highDpi) {
        // Resin first, since the 600 DPI box is offered only with it.
        windowWidget<QCheckBox>("resinCheckBox")->setChecked(true);
        QVERIFY(windowWidget<QCheckBox>("highDpiCheckBox")->isEnabled());
        windowWidget<QCheckBox>("highDpiCheckBox")->setChecked(true);
    }

    // Should the page ever wait on the pipe, the test fails instead of hanging.
    std::unique_ptr<PipeReleaser> releaser;
    // Made just before the click, as its delay starts at construction. Five seconds lie well
    // within the 15 allowed for the refusal, so a blocked page is released while the test is still
    // waiting.
    if (file == QLatin1String("fifo"))
        releaser = std::make_unique<PipeReleaser>(path, std::chrono::milliseconds(5000));
    printersim::Simulator& sim = w.sim();
    sim.clearJournal();
    auto* print = windowWidget<QPushButton>("printImagePushButton");
    QVERIFY(print->isEnabled());
    print->click();
    // The shared sentence carries a placeholder where each run has its own path. replace() changes
    // refusal itself, which is not used again.
    const QString sentence = refusal.replace(QStringLiteral("{path}"), path);
    QTRY_VERIFY2_WITH_TIMEOUT(
        findLogLine(*w.window, sentence).isValid(), qPrintable(logLines(*w.window).join('\n')), 15000);
    const QTextBlock line = findLogLine(*w.window, sentence);
    // Looks at the first piece of the line's text, whose colour marks it as an error.
    QCOMPARE(line.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
    // Browse comes back after every refusal. Print comes back as well unless the file is gone,
    // because it is offered only for a file that exists.
    QTRY_VERIFY(windowWidget<QPushButton>("browseImagePushButton")->isEnabled());
    QCOMPARE(print->isEnabled(), !missing);
    // Waits for the last request before counting, so that a card job sent late would still be
    // seen.
    QTRY_COMPARE_WITH_TIMEOUT(w.window->requestsOutstanding(), 0, 10000);
    QCOMPARE(cardJobsSent(sim), 0);
    // A refused choice is no communication failure, so the window must stay connected.
    QVERIFY(w.window->isConnected());
}

QTEST_MAIN(SetupPageTest)
#include "setup_page_test.moc"
