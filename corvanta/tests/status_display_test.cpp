// The status area: the error record in both layouts, the clear buttons, the
// layout switch and the length of the activity log.
#include "corvanta.h"
#include "window_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

// Puts error records and log lines into a fresh window and checks what its status widgets show, in
// the brief layout and in the verbose one. The statusCheckBox switches between the two, so a test
// sets it first and then looks up the widgets of that layout by object name. Records are
// tab-separated text for storeErrorRecord(); log lines enter through logMessage(), logRoutine() or
// logError(), which decide how the brief label treats them. The _data() functions supply rows, and
// QTEST compares with the row's column of the given name.
class StatusDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTemporarySettings(); }
    // Qt Test calls this before each data row too, so a theme stored by
    // messagesAreStampedAndColoured() is gone before the next window is built.
    void init() { clearStoredSettings(); }

    void recordInBriefLayout_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<bool>("retryEnabled");
        QTest::addColumn<bool>("cancelEnabled");

        // The buttons start enabled by a record that allows both; each row
        // shows one record whole, nothing of the one before.
        QTest::newRow("five fields, retry only") << "E42\tCard jam\tA card is stuck at the flipper\tyes\t"
                                                 << "E42 - Card jam" << true << false;
        // The empty fourth field holds its place: the record splits into E7, Lid open, Close the
        // lid, nothing, yes. A split that dropped empty fields would move "yes" to fourth and
        // offer retry instead of cancel.
        QTest::newRow("five fields, cancel only") << "E7\tLid open\tClose the lid\t\tyes"
                                                  << "E7 - Lid open" << false << true;
        QTest::newRow("empty record offers nothing to clear") << ""
                                                              << "" << false << false;
        QTest::newRow("code only") << "E9"
                                   << "E9" << false << false;
        // Three tabs make four fields, the last one empty. Retry is refused by that empty field,
        // cancel because there is no fifth.
        QTest::newRow("four fields decide retry alone") << "E1\tDye\tDetail\t"
                                                        << "E1 - Dye" << false << false;
        // The printer leaves a refused choice empty; one that says "false" refuses it too.
        QTest::newRow("false allows neither") << "E5\tJam\tDetail\tfalse\tfalse"
                                              << "E5 - Jam" << false << false;
    }

    void recordInBriefLayout()
    {
        QFETCH(QString, record);
        Corvanta window;
        window.storeErrorRecord(QStringLiteral("E0\tBoth\tDetail\tyes\tyes"));
        window.storeErrorRecord(record);
        QTEST(child<QLineEdit>(window, "errorLineEdit")->text(), "errorLine");
        QTEST(child<QPushButton>(window, "retryJobPushButton")->isEnabled(), "retryEnabled");
        QTEST(child<QPushButton>(window, "cancelJobPushButton")->isEnabled(), "cancelEnabled");
    }

    void recordInVerboseLayout_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("retryEnabled");
        QTest::addColumn<bool>("cancelEnabled");

        QTest::newRow("five fields") << "E42\tCard jam\tA card is stuck\tyes\t"
                                     << "E42"
                                     << "Card jam"
                                     << "A card is stuck" << true << false;
        // Cancel job or a refused upload leaves no record, or a shorter one:
        // nothing of the error before may stay on show.
        QTest::newRow("empty record") << ""
                                      << ""
                                      << ""
                                      << "" << false << false;
        QTest::newRow("two fields") << "E3\tLow dye"
                                    << "E3"
                                    << "Low dye"
                                    << "" << false << false;
    }

    void recordInVerboseLayout()
    {
        QFETCH(QString, record);
        Corvanta window;
        // Switched before either record is stored, so the records are written into the verbose
        // widgets directly and not carried over by a switch.
        child<QCheckBox>(window, "statusCheckBox")->setChecked(true);
        window.storeErrorRecord(QStringLiteral("E0\tBoth\tDetail\tyes\tyes"));
        window.storeErrorRecord(record);
        QTEST(child<QLineEdit>(window, "errorCodeLineEdit")->text(), "code");
        QTEST(child<QLineEdit>(window, "briefDescriptionLineEdit")->text(), "brief");
        QTEST(child<QPlainTextEdit>(window, "detailedDescriptionPlainTextEdit")->toPlainText(), "detail");
        QTEST(child<QPushButton>(window, "retryJobPushButton")->isEnabled(), "retryEnabled");
        QTEST(child<QPushButton>(window, "cancelJobPushButton")->isEnabled(), "cancelEnabled");
    }

    void clearButtonsDisableBothAndSendTheAction_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<QString>("button");
        // The second argument expected in requestClearError: 1 from the cancel button, 0 from the
        // retry button.
        QTest::addColumn<int>("action");
        QTest::newRow("brief, cancel") << false << "cancelJobPushButton" << 1;
        QTest::newRow("brief, retry") << false << "retryJobPushButton" << 0;
        QTest::newRow("verbose, cancel") << true << "cancelJobPushButton" << 1;
    }

    void clearButtonsDisableBothAndSendTheAction()
    {
        QFETCH(bool, verbose);
        QFETCH(QString, button);
        Corvanta window;
        child<QCheckBox>(window, "statusCheckBox")->setChecked(verbose);
        // Allows both choices, because click() does nothing on a disabled button and because both
        // must be enabled for their later disabling to mean anything.
        window.storeErrorRecord(QStringLiteral("E42\tCard jam\tDetail\tyes\tyes"));
        // Starts to listen after the record is stored, so the count of 1 below is the click's own
        // signal.
        QSignalSpy requests(&window.printerRequests(), &PrinterRequests::requestClearError);

        child<QPushButton>(window, qPrintable(button))->click();

        QVERIFY(!child<QPushButton>(window, "retryJobPushButton")->isEnabled());
        QVERIFY(!child<QPushButton>(window, "cancelJobPushButton")->isEnabled());
        QCOMPARE(requests.count(), 1);
        // First signal, second argument. The count compared above ends the test on a mismatch, so
        // at(0) is never out of range here.
        QTEST(requests.at(0).at(1).toInt(), "action");
    }

    void switchingViewsKeepsTheLog()
    {
        Corvanta window;
        window.logMessage(QStringLiteral("first"));
        window.logError(QStringLiteral("second"));
        auto* check = child<QCheckBox>(window, "statusCheckBox");
        check->setChecked(true);
        // Both lines were logged in the brief view, whose label shows just one, so the full log
        // has to be filled from lines kept elsewhere.
        QCOMPARE(logLines(window), QStringList({ "first", "second" }));
        // The colour must survive the switch as well as the text: the line logged as an error is
        // still red when the full log appears later.
        QCOMPARE(findLogLine(window, "second").begin().fragment().charFormat().foreground().color(),
            QColor(Qt::red));
        check->setChecked(false);
        // Switching back takes the text edit away, so a pointer to it must not be used across a
        // switch.
        QVERIFY(!child<QTextEdit>(window, "activityLogTextEdit"));
        QVERIFY(child<QLabel>(window, "activityLabel")->text().endsWith(QStringLiteral("] second")));
        window.logMessage(QStringLiteral("third"));
        check->setChecked(true);
        QCOMPARE(logLines(window), QStringList({ "first", "second", "third" }));
    }

    // The brief view is one line: how the user's newest action went. A
    // failure stays on it through the lines the window writes by itself,
    // and the next action's line replaces it; the full log keeps them all.
    void briefViewShowsTheLatestFailure_data()
    {
        QTest::addColumn<QStringList>("messages"); // "!" in front: a failure; "~": a routine line
        QTest::addColumn<QString>("shown");
        QTest::newRow("newest message") << QStringList { "~Ready.", "Reading..." } << "Reading...";
        QTest::newRow("only routine lines") << QStringList { "~Ready.", "~Connected" } << "Connected";
        QTest::newRow("failure outlives routine lines") << QStringList {
            "~Ready.", "!The printer at 127.0.0.57 was disconnected. Check that it is on.", "~Disconnected"
        } << "The printer at 127.0.0.57 was disconnected. Check that it is on.";
        QTest::newRow("the next action's end replaces a failure")
            << QStringList { "!Could not join Workshop: the printer found no network.", "~Polling",
                   "Joined Workshop." }
            << "Joined Workshop.";
        // Traced through: "old" is shown, "note" is a plain message and replaces it, "new"
        // replaces that, and the routine "later" leaves "new" in place.
        QTest::newRow("newer failure replaces it")
            << QStringList { "!old", "note", "!new", "~later" } << "new";
    }

    void briefViewShowsTheLatestFailure()
    {
        QFETCH(QStringList, messages);
        Corvanta window;
        QStringList written;
        for (const QString& message : messages) {
            if (message.startsWith(QLatin1Char('!')))
                window.logError(message.mid(1));
            else if (message.startsWith(QLatin1Char('~')))
                window.logRoutine(message.mid(1));
            else
                window.logMessage(message);
            written << (message.startsWith(QLatin1Char('!')) || message.startsWith(QLatin1Char('~'))
                    ? message.mid(1)
                    : message);
        }
        auto* label = child<QLabel>(window, "activityLabel");
        // Cuts off the stamp at the first "] " and keeps everything after it, even if the message
        // has a "] " of its own.
        QTEST(label->text().section(QStringLiteral("] "), 1), "shown");
        child<QCheckBox>(window, "statusCheckBox")->setChecked(true);
        // Compares only the tail, because the window may have logged lines of its own first: with
        // 5 lines in the log and 3 written here, mid(2) gives the last 3.
        QCOMPARE(logLines(window).mid(logLines(window).size() - written.size()), written);
        child<QCheckBox>(window, "statusCheckBox")->setChecked(false);
        label = child<QLabel>(window, "activityLabel");
        // Shown whole: wrapped, with the same text as a tip, selectable and never markup.
        QVERIFY(label->wordWrap());
        QCOMPARE(label->toolTip(), label->text());
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void statusFontStaysWhenTheViewIsToggled()
    {
        Corvanta window;
        // The dark theme enlarges the font once the window exists.
        const QFont before = QApplication::font();
        // The application font is shared by the whole process. The guard puts it back even when a
        // failed check returns early, so later tests start from the usual one.
        const auto restore = qScopeGuard([before] { QApplication::setFont(before); });
        QFont larger = before;
        larger.setPointSize(before.pointSize() + 2);
        QApplication::setFont(larger);
        window.useSimulatedPrinter(QStringLiteral("127.0.0.1")); // no update check from run()
        window.run();
        window.logMessage(QStringLiteral("text"));
        const QFont brief = child<QLabel>(window, "activityLabel")->font();
        QCOMPARE(brief.pointSize(), larger.pointSize());
        const QFont briefError = child<QLineEdit>(window, "errorLineEdit")->font();
        child<QCheckBox>(window, "statusCheckBox")->setChecked(true);
        // Compared as whole fonts, not sizes alone: family, weight and style must match across the
        // layouts too.
        QCOMPARE(child<QTextEdit>(window, "activityLogTextEdit")->font(), brief);
        QCOMPARE(child<QLineEdit>(window, "errorCodeLineEdit")->font(), briefError);
        child<QCheckBox>(window, "statusCheckBox")->setChecked(false);
        QCOMPARE(child<QLabel>(window, "activityLabel")->font(), brief);
    }

    void messagesAreStampedAndColoured_data()
    {
        QTest::addColumn<bool>("darkTheme");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("message, dark") << true << false << QColor(Qt::white);
        QTest::newRow("message, light") << false << false << QColor(Qt::black);
        QTest::newRow("error") << true << true << QColor(Qt::red);
    }

    void messagesAreStampedAndColoured()
    {
        QFETCH(bool, darkTheme);
        QFETCH(bool, error);
        {
            // Stored before the window is built, so the theme is there for it to find. The block
            // ends the QSettings object's life first.
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Kestrum", "Corvanta");
            settings.setValue("useDarkTheme", darkTheme);
        }
        Corvanta window;
        child<QCheckBox>(window, "statusCheckBox")->setChecked(true);
        if (error)
            window.logError(QStringLiteral("Printer lost"));
        else
            window.logMessage(QStringLiteral("Printer lost"));
        const QTextBlock block = child<QTextEdit>(window, "activityLogTextEdit")->document()->lastBlock();
        // Anchored at both ends, so the line is a stamp such as [09:05:07.042], one space and the
        // message, with nothing more.
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] Printer lost$"))
                    .match(block.text())
                    .hasMatch());
        // The first fragment begins with the stamp, so the stamp has to carry the message's colour
        // too.
        QTEST(block.begin().fragment().charFormat().foreground().color(), "colour");
    }

    // Opened with a long history, the full log shows its newest lines.
    void fullLogOpensAtTheNewestLines()
    {
        Corvanta window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int line = 0; line < 300; ++line)
            window.logMessage(QString::number(line));
        child<QCheckBox>(window, "statusCheckBox")->setChecked(true);
        auto* bar = child<QTextEdit>(window, "activityLogTextEdit")->verticalScrollBar();
        // Waits for a scroll range first. While the maximum is still 0 the value is 0 as well, and
        // the comparison below would pass without any scrolling.
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void verboseLogKeepsTheNewest10000Lines()
    {
        Corvanta window;
        child<QCheckBox>(window, "statusCheckBox")->setChecked(true);
        for (int line = 0; line < 10005; ++line)
            window.logMessage(QString::number(line));
        const QTextDocument* log = child<QTextEdit>(window, "activityLogTextEdit")->document();
        QCOMPARE(log->blockCount(), 10000);
        QVERIFY(log->firstBlock().text().endsWith(QStringLiteral("] 5")));
        QVERIFY(log->lastBlock().text().endsWith(QStringLiteral("] 10004")));
    }
};

QTEST_MAIN(StatusDisplayTest)
#include "status_display_test.moc"
