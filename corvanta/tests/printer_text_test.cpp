// Text that comes from a printer reaches the window as text: markup in its
// identity, its error record and its WiFi state is shown as the characters
// it is made of, in every label, message box and log line.
#include "simulated_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

const QString markup = QStringLiteral("<h1>X</h1><img src=\"file:///etc/hostname\"><b>");

// The labels under `root` that show the printer's text and would render it
// as markup (the program's own labels may carry markup of their own).
QStringList labelsRenderingMarkup(QWidget& root)
{
    QStringList found;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("X</h1>"))
            && !label->text().contains(QStringLiteral("<i>77"))
            && !label->text().contains(QStringLiteral("<b>Jam")))
            continue;
        const Qt::TextFormat format = label->textFormat();
        const bool rich
            = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich)
            found << label->objectName() + QStringLiteral(": ") + label->text();
    }
    return found;
}

// What a message box showed while it was up, then answered with No.
struct SeenBox {
    QString informativeText;
    QStringList markupLabels;
    bool seen = false;
};

void answerNextBox(SeenBox& seen, QTimer& timer)
{
    QObject::connect(&timer, &QTimer::timeout, [&seen, &timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        seen.informativeText = box->informativeText();
        seen.markupLabels = labelsRenderingMarkup(*box);
        seen.seen = true;
        box->button(QMessageBox::No)->click();
    });
    timer.start(20);
}

} // namespace

class PrinterTextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    void cleanup() { w.close(); }

    void softwareUpdateQuestionShowsTheIdentityAsText()
    {
        openWindow(w);
        w.sim().setSetting("id-model-name", markup.toStdString());
        w.sim().setSetting("id-printer-serial", "<i>77</i>");
        connectWindow(w);
        showPage(w, "softwareTab");
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("system.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, '\x5a')) == 4096);
        file.close();
        child<QLineEdit>(*w.window, "softwareLineEdit")->setText(file.fileName());

        SeenBox box;
        QTimer timer;
        answerNextBox(box, timer);
        child<QPushButton>(*w.window, "softwareUploadPushButton")->click();
        QTRY_VERIFY(box.seen);

        QVERIFY2(box.markupLabels.isEmpty(), qPrintable(box.markupLabels.join(QLatin1Char('\n'))));
        QVERIFY(box.informativeText.contains(markup + QStringLiteral(", serial <i>77</i>")));
        // The question keeps its line breaks.
        QVERIFY(box.informativeText.contains(QStringLiteral("?\n\nFile: system.bin\n")));
        QVERIFY2(labelsRenderingMarkup(*w.window).isEmpty(),
            qPrintable(labelsRenderingMarkup(*w.window).join(QLatin1Char('\n'))));
    }

    void errorRecordAndItsLogLineShowTheCharacters_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::newRow("brief view") << false;
        QTest::newRow("full view") << true;
    }

    void errorRecordAndItsLogLineShowTheCharacters()
    {
        QFETCH(bool, verbose);
        openWindow(w);
        child<QCheckBox>(*w.window, "statusCheckBox")->setChecked(verbose);
        connectWindow(w);
        showPage(w, "setupTab");
        w.sim().setErrorRecord(("E9\t<b>Jam</b>\t" + markup + "\tyes\tyes").toStdString());
        // The test card's ending line names the printer's reason.
        child<QGroupBox>(*w.window, "testPrintGroupBox")->setChecked(true);
        child<QPushButton>(*w.window, "testPrintPushButton")->click();
        const QString ending = QStringLiteral("The printer did not print the test card: ") + markup;
        if (verbose) {
            QTRY_VERIFY_WITH_TIMEOUT(findLogLine(*w.window, ending).isValid(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(*w.window, "briefDescriptionLineEdit")->text(),
                QStringLiteral("<b>Jam</b>"), 10000);
            QCOMPARE(
                child<QPlainTextEdit>(*w.window, "detailedDescriptionPlainTextEdit")->toPlainText(), markup);
        } else {
            auto* activity = child<QLabel>(*w.window, "activityLabel");
            QTRY_VERIFY_WITH_TIMEOUT(activity->text().endsWith(ending), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(*w.window, "errorLineEdit")->text(),
                QStringLiteral("E9 - <b>Jam</b>"), 10000);
        }
        QVERIFY2(labelsRenderingMarkup(*w.window).isEmpty(),
            qPrintable(labelsRenderingMarkup(*w.window).join(QLatin1Char('\n'))));
    }

    void wifiStateWordShowsTheCharacters()
    {
        openWindow(w);
        connectWindow(w);
        showPage(w, "networkTab");
        w.window->showWifiProgress(true);
        // The state word as the dealer worker passes it on from the printer's reply.
        w.window->logWifiStatusUpdate(markup);
        QCOMPARE(child<QLabel>(*w.window, "wifiStatusLabel")->text(), markup);
        QVERIFY2(labelsRenderingMarkup(*w.window).isEmpty(),
            qPrintable(labelsRenderingMarkup(*w.window).join(QLatin1Char('\n'))));
    }

private:
    SimulatedWindow w;
};

QTEST_MAIN(PrinterTextTest)
#include "printer_text_test.moc"
