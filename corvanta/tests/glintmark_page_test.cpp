/*
 * Drives the Glintmark page alone against a fake host, with no printer behind it. The page works
 * on the fixture's key set and sends its wishes as signals of the host's request object; init()
 * turns these into short texts in one list, so a test can compare what was asked for and in which
 * order. Nothing answers by itself: a test plays the printer by calling the page's
 * handle...Result() methods, then looks at the widgets and at the messages, errors and disconnects
 * the host recorded. Uploads are waited for, because their outcome does not have to be there when
 * the click returns.
 */
#include "bad_files.h"
#include "fake_page_host.h"
#include "maintenance/glintmark_page.h"
#include "operation_cases.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

// Lets the key set pointer travel in a QVariant; initTestCase() adds the registration at run time,
// which Qt 5 needs for queued signals with such an argument.
Q_DECLARE_METATYPE(Kestrum::KeyValStore*)
Q_DECLARE_METATYPE(QJsonObject)

class GlintmarkPageTest : public QObject {
    Q_OBJECT

    KeySets keySets;
    // Declared before the page, as the key sets are, so that both outlive it: the page works on
    // references to them.
    FakePageHost host;
    std::unique_ptr<GlintmarkPage> page;
    QTemporaryDir dir;
    QStringList requests; // in emission order: "preview N", "read", "upload N"

    // Finds a widget below the page by its object name. A missing one ends the whole run with its
    // name, so callers use the result without a null check.
    template <typename T> T* child(const char* name)
    {
        auto* widget = page->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QSpinBox* slotSpinBox() { return child<QSpinBox>("glintmarkSlotSpinBox"); }
    // The bytes of the shared sample picture, or an empty array when the file cannot be opened.
    static QByteArray smallPicture()
    {
        QFile file(QDir(operationCasesDir()).filePath("glintmark/small.jpg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { qRegisterMetaType<Kestrum::KeyValStore*>(); }

    // Builds every test's state anew. The page comes after the key sets and the host because it is
    // given references to both, and the recorders are connected before show(), so a request sent
    // on showing would be logged too. Tests that compare the whole list, such as the one stepping
    // the slot, therefore also prove that showing sends nothing.
    void init()
    {
        keySets = KeySets();
        keySets.glintmarkMap = { { "operation-watermark-slots", "" } };
        host = FakePageHost();
        host.keySets = &keySets;
        page = std::make_unique<GlintmarkPage>(keySets, host, *host.requests);
        requests.clear();
        connect(host.requests.get(), &PrinterRequests::requestGetGlintmarkPreview, this,
            [this](QString, int slot) { requests << QString("preview %1").arg(slot); });
        connect(host.requests.get(), &PrinterRequests::requestReadSettings, this,
            [this](QString, Kestrum::KeyValStore* map) {
                // Compares addresses, not contents: the page has to hand over the fixture's own
                // map, since the answer to a read is written into it. A copy would be logged as
                // another key set and break the expected lists.
                requests << (map == &keySets.glintmarkMap ? "read" : "read of another key set");
            });
        connect(host.requests.get(), &PrinterRequests::requestUpdateGlintmark, this,
            [this](QString, int slot, QByteArray) { requests << QString("upload %1").arg(slot); });
        page->show();
    }

    // The page must go before the next init() replaces the host and request object it refers to.
    void cleanup() { page.reset(); }

    void rootIsTheTab() { QCOMPARE(page->objectName(), QString("glintmarkTab")); }

    void steppingTheSlotFetchesEachPreviewAndTheCount()
    {
        QCOMPARE(slotSpinBox()->minimum(), 1);
        QCOMPARE(slotSpinBox()->maximum(), 10);
        // From slot 1, two steps reach 2 and then 3; each change of value asks for that slot's
        // picture first and for the settings after it.
        slotSpinBox()->stepUp();
        slotSpinBox()->stepUp();
        QCOMPARE(requests, (QStringList { "preview 2", "read", "preview 3", "read" }));
    }

    void theSlotCountLimitsTheSpinBox_data()
    {
        QTest::addColumn<QString>("count"); // "<none>": missing
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QStringList>("expectedRequests");
        // Lowering the maximum to 4 pushes the value from 7 to 4. That is a change of slot like
        // any other, so slot 4 is previewed and the settings are read.
        QTest::newRow("4 slots, slot 7 selected") << "4" << 7 << 4 << QStringList { "preview 4", "read" };
        // Slot 2 still fits below 4, so the value does not change and nothing may be requested.
        QTest::newRow("4 slots, slot 2 selected") << "4" << 2 << 4 << QStringList {};
        // QSpinBox lowers its minimum with the maximum, so slot 0 is asked for.
        QTest::newRow("not a number") << "four" << 1 << 0 << QStringList { "preview 0", "read" };
        // A count that is not there limits the box just as an unreadable one does: the maximum
        // becomes 0.
        QTest::newRow("missing") << "<none>" << 1 << 0 << QStringList { "preview 0", "read" };
    }

    void theSlotCountLimitsTheSpinBox()
    {
        QFETCH(QString, count);
        QFETCH(int, selected);
        QFETCH(int, maximum);
        QFETCH(QStringList, expectedRequests);
        slotSpinBox()->setValue(selected);
        if (count == "<none>")
            keySets.glintmarkMap.clear();
        else
            keySets.glintmarkMap["operation-watermark-slots"] = count.toStdString();
        // Choosing slot 7 above has already sent requests of its own; only those caused by the new
        // limit are to be compared.
        requests.clear();
        page->updateGlintmarkTabFromMap();
        QCOMPARE(slotSpinBox()->maximum(), maximum);
        // The value follows the limit down but is otherwise kept: 7 with a maximum of 4 gives 4, 2
        // stays 2, and 1 with a maximum of 0 gives 0.
        QCOMPARE(slotSpinBox()->value(), std::min(selected, maximum));
        QCOMPARE(requests, expectedRequests);
    }

    void anUploadSendsTheFileUnchangedAndIsPreviewedAfterwards()
    {
        const QByteArray content = smallPicture();
        child<QLineEdit>("glintmarkJfifLineEdit")->setText(writeFile(dir, "mark.jfif", content));
        slotSpinBox()->setValue(3);
        requests.clear();

        QSignalSpy uploads(host.requests.get(), &PrinterRequests::requestUpdateGlintmark);
        child<QPushButton>("glintmarkUploadPushButton")->click();
        QTRY_COMPARE(uploads.count(), 1);
        // Argument 0 is the printer's name, 1 the slot and 2 the content of the file.
        QCOMPARE(uploads.first().at(1).toInt(), 3);
        QCOMPARE(uploads.first().at(2).toByteArray(), content);
        QVERIFY(child<QPushButton>("glintmarkUploadPushButton")->isEnabled());

        // Stands for the printer's answer. Only now may the page fetch the preview of the slot
        // just written; the comparison below would show one sent earlier, between the upload and
        // this call, only as the same list, so the order checked is upload, picture, settings.
        page->handleUpdateGlintmarkResult(true, "");
        QCOMPARE(requests, (QStringList { "upload 3", "preview 3", "read" }));
        // While the printer answers, its error record goes to the host even when it is empty;
        // after a lost connection it does not, as aFailedUploadDisconnectsAndStillRefreshes()
        // checks.
        QCOMPARE(host.errorRecords, QStringList { "" });
        QCOMPARE(host.disconnects, 0);
    }

    void anUploadSaysWhenItStartsAndHowItEnded_data()
    {
        QTest::addColumn<bool>("commsOk");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("isError");
        QTest::newRow("uploaded") << true << QString() << "Glintmark image uploaded." << false;
        // The record's fields are separated by tabs, and the message quotes the third one, the
        // advice, not the title "Bad image" before it.
        QTest::newRow("refused")
            << true << "41\tBad image\tSend a JFIF image of at most 2 MiB.\tfalse\ttrue"
            << "The printer refused the Glintmark image: Send a JFIF image of at most 2 MiB." << true;
        QTest::newRow("printer lost") << false << QString()
                                      << "The Glintmark upload failed: the printer stopped answering. "
                                         "Connect again and repeat the upload."
                                      << true;
    }

    void anUploadSaysWhenItStartsAndHowItEnded()
    {
        QFETCH(bool, commsOk);
        QFETCH(QString, record);
        QFETCH(QString, ending);
        QFETCH(bool, isError);
        child<QLineEdit>("glintmarkJfifLineEdit")->setText(writeFile(dir, "mark.jfif", smallPicture()));
        slotSpinBox()->setValue(2);
        child<QPushButton>("glintmarkUploadPushButton")->click();
        // The start is announced as the first message, with the slot in it. Waiting for it makes
        // sure that the result below arrives after the upload began.
        QTRY_COMPARE(host.messages, QStringList { "Uploading the Glintmark image to slot 2..." });
        page->handleUpdateGlintmarkResult(commsOk, record);
        // A good ending is the second message, a bad one the first error. value() gives an empty
        // string for a missing entry, so a silent page fails the comparison instead of stopping
        // the run.
        QCOMPARE(isError ? host.errors.value(0) : host.messages.value(1), ending);
        // The start and one ending, and nothing else in either list.
        QCOMPARE(host.messages.size() + host.errors.size(), 2);
    }

    void aFailedUploadDisconnectsAndStillRefreshes()
    {
        // No upload came before, so the slot is still 1. The connection is given up once, the
        // record is not passed on, and the picture and settings are asked for all the same.
        page->handleUpdateGlintmarkResult(false, "ignored");
        QCOMPARE(host.disconnects, 1);
        QVERIFY(host.errorRecords.isEmpty());
        QCOMPARE(requests, (QStringList { "preview 1", "read" }));
    }

    void badJfifFilesAreRefused_data()
    {
        QTest::addColumn<int>("row");
        const auto files = badFiles();
        // A row carries only its index; the test calls badFiles() again and makes the file there,
        // so the list must come in the same order each time.
        for (int i = 0; i < files.size(); ++i)
            QTest::newRow(files[i].name) << i;
    }

    void badJfifFilesAreRefused()
    {
        QFETCH(int, row);
        child<QLineEdit>("glintmarkJfifLineEdit")->setText(badFiles()[row].make(dir));
        page->uploadGlintmark();
        QTRY_COMPARE(host.errors.size(), 1);
        // The refusal has to come before anything is sent.
        QVERIFY(requests.isEmpty());
        QVERIFY2(host.errors.first().startsWith("Selected file"), qPrintable(host.errors.first()));
    }

    void sharedCases_data() { addCaseRows("glintmark_upload"); }

    // The layer's sentence, and nothing sent; a picture that goes, unchanged.
    // The slot count comes from the page's key set, as a settings read left it.
    void sharedCases()
    {
        QFETCH(QJsonObject, row);
        const int slot = row["slot"].toInt();
        keySets.glintmarkMap["operation-watermark-slots"]
            = row["slots"].isNull() ? std::string() : std::to_string(row["slots"].toInt());
        // A spin box forces its value into its range, so a case with a slot outside 1 to 10 would
        // never reach the page. Slot 0 gives the range 0 to 10, slot 12 gives 1 to 12, and slot 5
        // leaves 1 to 10.
        slotSpinBox()->setRange(std::min(1, slot), std::max(10, slot));
        slotSpinBox()->setValue(slot);
        const QString path = glintmarkCaseFile(row);
        child<QLineEdit>("glintmarkJfifLineEdit")->setText(path);
        // Choosing the slot may have asked for a preview, which must not count as something sent
        // by the upload.
        requests.clear();
        QSignalSpy uploads(host.requests.get(), &PrinterRequests::requestUpdateGlintmark);
        // Called, not clicked: Upload is off for a path that does not exist.
        page->uploadGlintmark();
        const QString refusal = expectedRefusal(row, path);
        // An empty refusal marks a case that is to be sent. Otherwise the sentence must match in
        // full and be the only error.
        if (!refusal.isEmpty()) {
            QTRY_COMPARE(host.errors, QStringList { refusal });
            QVERIFY(requests.isEmpty());
            return;
        }
        QTRY_COMPARE(uploads.count(), 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(uploads.first().at(1).toInt(), slot);
        QCOMPARE(uploads.first().at(2).toByteArray(), file.readAll());
        QVERIFY(host.errors.isEmpty());
    }

    void uploadFollowsWhetherThePathExists()
    {
        auto* upload = child<QPushButton>("glintmarkUploadPushButton");
        child<QLineEdit>("glintmarkJfifLineEdit")->setText(dir.filePath("none.jfif"));
        QVERIFY(!upload->isEnabled());
        // One letter is no picture, yet Upload comes on: the button looks only at whether the file
        // exists, and the content is judged when uploading.
        child<QLineEdit>("glintmarkJfifLineEdit")->setText(writeFile(dir, "a.jfif", "x"));
        QVERIFY(upload->isEnabled());
    }

    void thePreviewFitsTheCardFrame_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        // The frame is 261 x 165 with a one-pixel border: 259 x 163 inside.
        QTest::newRow("larger, wider than a card") << QSize(800, 300) << QSize(259, 97);
        // Exactly four times the inside of the frame, 4 x 259 by 4 x 163, so it fills it with no
        // margin.
        QTest::newRow("larger, a card's shape") << QSize(1036, 652) << QSize(259, 163);
        // Small pictures are enlarged as well: the height decides, 163 / 200 = 0.815, and 100 x
        // 0.815 = 81.5 is cut to 81.
        QTest::newRow("smaller, taller than a card") << QSize(100, 200) << QSize(81, 163);
    }

    void thePreviewFitsTheCardFrame()
    {
        QFETCH(QSize, picture);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::blue);
        page->refreshGlintmarkPreview();
        page->handleGetGlintmarkPreviewResult(true, image, "");
        auto* label = child<QLabel>("glintmarkPreviewImageLabel");
        QTEST(label->pixmap(Qt::ReturnByValue).size(), "shown");
        // The label keeps the size of the frame whatever the shape of the picture, so the page
        // does not shift between slots.
        QCOMPARE(label->size(), QSize(261, 165));
        QVERIFY(label->text().isEmpty());
    }

    void anEmptySlotIsShownAsEmpty()
    {
        auto* label = child<QLabel>("glintmarkPreviewImageLabel");
        QImage image(100, 60, QImage::Format_RGB32);
        // Shows a picture first, so that the checks below prove it is taken away and not merely
        // absent. The pixels do not matter, only that the image is not null.
        page->refreshGlintmarkPreview();
        page->handleGetGlintmarkPreviewResult(true, image, "");
        page->refreshGlintmarkPreview();
        // Success with a null image is how an empty slot is reported; failure with the same image,
        // further down, is not.
        page->handleGetGlintmarkPreviewResult(true, QImage(), "");
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(label->text(), QStringLiteral("Slot 1 is empty"));

        // A failed preview still replaces the picture, and claims nothing about the slot.
        page->refreshGlintmarkPreview();
        page->handleGetGlintmarkPreviewResult(false, QImage(), "");
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(label->text().isEmpty());
        QCOMPARE(host.disconnects, 1);
    }

    void replacingAFilledSlotAsks_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("sent");
        // The answer prepared is No, so a question asked by mistake would stop the upload and fail
        // the row.
        QTest::newRow("empty slot: no question") << false << int(QMessageBox::No) << true;
        QTest::newRow("filled slot, yes") << true << int(QMessageBox::Yes) << true;
        QTest::newRow("filled slot, no") << true << int(QMessageBox::No) << false;
    }

    void replacingAFilledSlotAsks()
    {
        QFETCH(bool, filled);
        QFETCH(int, answer);
        QFETCH(bool, sent);
        QImage picture(100, 60, QImage::Format_RGB32);
        page->refreshGlintmarkPreview();
        // The page knows whether the slot is filled from its last preview, so the answer must be
        // in before Upload is clicked.
        page->handleGetGlintmarkPreviewResult(true, filled ? picture : QImage(), "");
        child<QLineEdit>("glintmarkJfifLineEdit")->setText(writeFile(dir, "mark.jfif", smallPicture()));
        QSignalSpy uploads(host.requests.get(), &PrinterRequests::requestUpdateGlintmark);
        // Set up before the click, since a message box would hold up the click until it is
        // answered.
        QPointer<QTimer> timer = answerMessageBox(QMessageBox::StandardButton(answer));
        child<QPushButton>("glintmarkUploadPushButton")->click();
        // Each row leads to a message, the refused one too, so this wait also ends when nothing is
        // sent.
        QTRY_VERIFY(!host.messages.isEmpty());
        // The QPointer is null if the timer is already gone, and deleting null does nothing.
        delete timer;
        QCOMPARE(uploads.count(), sent ? 1 : 0);
    }

    void browseRemembersTheFolder()
    {
        const QString path = writeFile(dir, "chosen.jfif", "x");
        QPointer<QTimer> timer = answerFileDialog(path);
        child<QPushButton>("glintmarkBrowsePushButton")->click();
        delete timer;
        QCOMPARE(child<QLineEdit>("glintmarkJfifLineEdit")->text(), path);
        // The folder is kept, not the file, under the Glintmark entry of its own.
        QCOMPARE(host.folders[PageHost::Folder::Glintmark], dir.path());
    }
};

QTEST_MAIN(GlintmarkPageTest)
#include "glintmark_page_test.moc"
