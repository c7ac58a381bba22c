// The Encoding page: its widgets alone against a stand-in window, and inside
// the real window against the simulated printer (the shared write cases).
#include "fake_page_host.h"
#include "operation_cases.h"
#include "pages/encoding_page.h"
#include "simulated_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextBlock>
#include <QtTest>

// Lets the key set pointer travel in a QVariant, which is how QSignalSpy keeps the arguments that
// the offsets test takes out again.
Q_DECLARE_METATYPE(Kestrum::KeyValStore*)

namespace {

// The page shows the state of a track by the background of its LRC field, so the tests compare
// this colour.
QColor baseOf(QLineEdit* edit)
{
    return edit->palette().color(QPalette::Base);
}

// Whether the printer was told to eject the card after its last stripe read.
bool ejectedAfterTheRead(const printersim::Simulator& sim)
{
    // Each read resets the flag, so only an eject behind the last read counts: eject then read
    // gives false, read then eject gives true. The requests are taken in the order the simulator
    // recorded them.
    bool ejected = false;
    for (const printersim::Request& request : sim.requests()) {
        if (request.text.find("<mag-read") != std::string::npos)
            ejected = false;
        else if (request.text.find("<action>eject</action>") != std::string::npos)
            ejected = true;
    }
    return ejected;
}

} // namespace

class EncodingPageTest : public QObject {
    Q_OBJECT

    KeySets keySets;
    FakePageHost host;
    // Built anew by init() for each test and row, on references to the members above it.
    std::unique_ptr<EncodingPage> page;

    template <typename T> T* child(const char* name)
    {
        auto* widget = page->findChild<T*>(name);
        // A misspelt or renamed widget ends the run at once with its name, instead of a null
        // pointer crashing later.
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }

    // Plays the printer's part: what was written comes back on the next read.
    void readBackWhatWasWritten(const Worker::MagOptions& written)
    {
        // Passes on the exact bits and bit counts of the write request, so what the page then
        // shows tests its encoding and decoding against each other.
        page->handleMagReadResult(true, written.tracks[0].numBits, written.tracks[0].bits,
            written.tracks[1].numBits, written.tracks[1].bits, written.tracks[2].numBits,
            written.tracks[2].bits, "");
    }

private slots:
    void initTestCase()
    {
        useTemporarySettings();
        qRegisterMetaType<Kestrum::KeyValStore*>();
        qRegisterMetaType<Worker::MagOptions>();
    }

    void init()
    {
        // Both key names are present with empty values, as for settings not read yet, and nothing
        // set by an earlier test remains.
        keySets = KeySets();
        keySets.encodingMap = { { "encoding-start", "" }, { "encoding-zero-length", "" } };
        // Brings a new requests object too, so the page is built after this line and the signal
        // spies are attached in the tests themselves.
        host = FakePageHost();
        host.keySets = &keySets;
        page = std::make_unique<EncodingPage>(keySets, host, *host.requests);
        page->show();
    }

    // The page goes first: init() replaces the host, and with it the requests object the page was
    // built with.
    void cleanup() { page.reset(); }

    void rootIsTheTab() { QCOMPARE(page->objectName(), QString("encodingTab")); }

    void writeThenReadShowsTheSameTexts_data()
    {
        QTest::addColumn<bool>("jis2");
        QTest::addColumn<bool>("sentinels");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("lrcs");
        // Track 2 carries 5 bits a character, its sentinels and its LRC
        // included: ";123?" and the LRC are 6 characters, 30 bits.
        QTest::addColumn<int>("track2Bits");

        // Track 1 codes a character as its ASCII value less 32, and the LRC is the XOR of all of
        // them: % A B C ? are 5, 33, 34, 35, 31, which gives 58, or "Z". On track 2, 11 ^ 1 ^ 2 ^
        // 3 ^ 15 is 4; on track 3 the digits 4 to 7 cancel out and leave 4 as well.
        QTest::newRow("iso with sentinels")
            << false << true << QStringList { "ABC", "123", "4567" }
            << QStringList { "%ABC?", ";123?", ";4567?" } << QStringList { "Z", "4", "4" } << 30;
        // Without sentinels the LRC covers the data alone: 33 ^ 34 ^ 35 is 32, shown as "@", and a
        // single "1" is its own LRC. Track 2 is then two characters of 5 bits, so 10. An empty
        // track has no LRC at all.
        QTest::newRow("iso without sentinels, track 3 empty")
            << false << false << QStringList { "ABC", "1", "" } << QStringList { "ABC", "1", "" }
            << QStringList { "@", "1", "" } << 10;
        // The track 2 and 3 fields are off in JIS-2: what they still hold is not written.
        QTest::newRow("jis-2 fills track 1 only") << true << true << QStringList { "123", "99", "88" }
                                                  << QStringList { "\x7F"
                                                                   "123\x7F",
                                                         "", "" }
                                                  << QStringList { "O", "", "" } << 0;
    }

    void writeThenReadShowsTheSameTexts()
    {
        QFETCH(bool, jis2);
        QFETCH(bool, sentinels);
        QFETCH(QStringList, written);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, lrcs);

        (jis2 ? child<QRadioButton>("magJis2RadioButton") : child<QRadioButton>("magIsoRadioButton"))
            ->click();
        // Set after the format is chosen, because picking JIS-2 switches the sentinels on by
        // itself and locks the box.
        child<QCheckBox>("autoSentinelsCheckBox")->setChecked(sentinels);
        child<QComboBox>("magCoercivityComboBox")->setCurrentIndex(2);
        const char* writeFields[] = { "track1WriteLineEdit", "track2WriteLineEdit", "track3WriteLineEdit" };
        for (int t = 0; t < 3; ++t)
            edit(writeFields[t])->setText(written[t]);

        // No worker is attached to these requests, so the spy sees what the page asked for and
        // nothing happens until the test hands in a result.
        QSignalSpy writes(host.requests.get(), &PrinterRequests::requestMagWrite);
        child<QPushButton>("magWritePushButton")->click();
        QCOMPARE(writes.count(), 1);
        // Reading stays off while the write is pending; the write result handed in below turns it
        // on again.
        QVERIFY(!child<QPushButton>("magReadPushButton")->isEnabled());
        const auto options = writes.first().at(1).value<Worker::MagOptions>();
        QCOMPARE(writes.first().at(0).toString(), host.printerName);
        QCOMPARE(options.coercivity, 2);
        QCOMPARE(options.jis2, jis2 ? 1 : 0);
        // QTEST compares with the row's value in the named column, so this column needs no QFETCH.
        QTEST(options.tracks[1].numBits, "track2Bits");
        page->handleMagWriteResult(true, QString());
        QVERIFY(child<QPushButton>("magReadPushButton")->isEnabled());

        QSignalSpy reads(host.requests.get(), &PrinterRequests::requestMagRead);
        QSignalSpy moves(host.requests.get(), &PrinterRequests::requestMoveCard);
        child<QPushButton>("magReadPushButton")->click();
        QCOMPARE(reads.count(), 1);
        QCOMPARE(reads.first().at(1).toInt(), jis2 ? 1 : 0);
        readBackWhatWasWritten(options);

        const char* readFields[] = { "track1ReadLineEdit", "track2ReadLineEdit", "track3ReadLineEdit" };
        const char* lrcFields[] = { "track1LrcLineEdit", "track2LrcLineEdit", "track3LrcLineEdit" };
        for (int t = 0; t < 3; ++t) {
            QCOMPARE(edit(readFields[t])->text(), shown[t]);
            QCOMPARE(edit(lrcFields[t])->text(), lrcs[t]);
            // A row's empty LRC stands for a track without bits, which is to be white; a track
            // that decoded without error is green.
            const bool decoded = !lrcs[t].isEmpty();
            QCOMPARE(baseOf(edit(lrcFields[t])), decoded ? QColor(Qt::green) : QColor(Qt::white));
        }
        // One read result leads to exactly one card move, even though three tracks were decoded.
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.first().at(1).toInt(), 5);
    }

    void aReadWithoutBitsLeavesTheFieldsEmptyAndStillEjects()
    {
        edit("track2WriteLineEdit")->setText("1");
        page->magWrite();
        // The helper uses only the tracks, so the two zeros before them have no effect here.
        readBackWhatWasWritten(Worker::MagOptions { 0, 0, page->magTracks() });
        // Shows that the fields really held something, since otherwise the emptiness checked below
        // would prove nothing. The sentinels are there because a new page has them switched on.
        QCOMPARE(edit("track2ReadLineEdit")->text(), QString(";1?"));

        QSignalSpy moves(host.requests.get(), &PrinterRequests::requestMoveCard);
        // The exchange itself succeeded but no track has any bits, which is different from a
        // failed exchange: the card is still moved.
        page->handleMagReadResult(true, 0, {}, 0, {}, 0, {}, "");
        for (const char* name : { "track1ReadLineEdit", "track2ReadLineEdit", "track3ReadLineEdit",
                 "track1LrcLineEdit", "track2LrcLineEdit", "track3LrcLineEdit" })
            QVERIFY2(edit(name)->text().isEmpty(), name);
        QCOMPARE(baseOf(edit("track2LrcLineEdit")), QColor(Qt::white));
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.first().at(1).toInt(), 5);
    }

    void aDamagedTrackShowsItsCharactersOnRed()
    {
        // ";1?" + LRC "5" on track 2 with one data bit of "1" flipped.
        page->handleMagReadResult(true, 0, {}, 20, QByteArray("\xD4\x3F\x50", 3), 0, {}, "");
        // The 20 bits are 11010 10000 11111 10101, lowest data bit first and odd parity last: 11,
        // 1, 15 and the LRC 5, which equals 11 ^ 1 ^ 15. The last four bits of the third byte are
        // padding.
        QCOMPARE(baseOf(edit("track2LrcLineEdit")), QColor(Qt::green));
        // 0xD6 instead of 0xD4 turns the second character from 10000 into 11000, so 1 reads as 3.
        // Two ones break its odd parity, and 11 ^ 3 ^ 15 is 7 while the LRC read is still 5.
        page->handleMagReadResult(true, 0, {}, 20, QByteArray("\xD6\x3F\x50", 3), 0, {}, "");
        // The damaged text is shown as it was read and not blanked; only the colours of the LRC
        // field tell that it is wrong.
        QCOMPARE(edit("track2ReadLineEdit")->text(), QString(";3?"));
        QCOMPARE(baseOf(edit("track2LrcLineEdit")), QColor(Qt::red));
        QCOMPARE(edit("track2LrcLineEdit")->palette().color(QPalette::Text), QColor(Qt::white));
    }

    void aWriteSaysWhenItStartsAndHowItEnded_data()
    {
        QTest::addColumn<bool>("commsOk");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("errors");
        // How the job ended is the worker's line: it alone knows whether the
        // printer made the card.
        QTest::newRow("written") << true << QStringList { "Writing the magnetic stripe..." } << QStringList();
        QTest::newRow("printer lost")
            << false << QStringList { "Writing the magnetic stripe..." }
            << QStringList { "The magnetic write failed: the printer stopped answering. "
                             "Connect again and repeat the write." };
    }

    void aWriteSaysWhenItStartsAndHowItEnded()
    {
        QFETCH(bool, commsOk);
        edit("track1WriteLineEdit")->setText("SMITH");
        child<QPushButton>("magWritePushButton")->click();
        page->handleMagWriteResult(commsOk, QString());
        // Both lists are compared whole, so a further line from the page, such as its own report
        // of success, would fail the row.
        QTEST(host.messages, "messages");
        QTEST(host.errors, "errors");
    }

    void aFailedExchangeDisconnectsWithoutEjecting()
    {
        QSignalSpy moves(host.requests.get(), &PrinterRequests::requestMoveCard);
        page->magRead();
        // With the first argument false the exchange itself has failed: the page asks the host to
        // disconnect and requests no card move.
        page->handleMagReadResult(false, 0, {}, 0, {}, 0, {}, "");
        QCOMPARE(host.disconnects, 1);
        QCOMPARE(moves.count(), 0);
        page->magWrite();
        page->handleMagWriteResult(false, QString());
        // The host's count runs on over both failures, so 2 means the failed write added exactly
        // one disconnect of its own.
        QCOMPARE(host.disconnects, 2);
    }

    void thePrintersErrorIsStored()
    {
        page->handleMagReadResult(true, 0, {}, 0, {}, 0, {}, "3\tNo card\t\t\t");
        // The record reaches the host unchanged, with its tabs and empty fields, and is not split
        // or trimmed by the page.
        QCOMPARE(host.errorRecords, QStringList { "3\tNo card\t\t\t" });
    }

    void jis2LocksSentinelsAndTracks2And3()
    {
        auto* sentinels = child<QCheckBox>("autoSentinelsCheckBox");
        // Switched off first, so that finding it checked afterwards shows that choosing JIS-2 did
        // it.
        sentinels->setChecked(false);
        child<QRadioButton>("magJis2RadioButton")->click();
        QVERIFY(sentinels->isChecked());
        QVERIFY(!sentinels->isEnabled());
        QVERIFY(!edit("track2WriteLineEdit")->isEnabled());
        QVERIFY(!edit("track3LrcLineEdit")->isEnabled());
        // A finished write must not unlock what JIS-2 locks.
        page->magWrite();
        page->handleMagWriteResult(true, QString());
        QVERIFY(!sentinels->isEnabled());
        QVERIFY(!edit("track2WriteLineEdit")->isEnabled());

        child<QRadioButton>("magIsoRadioButton")->click();
        QVERIFY(sentinels->isEnabled());
        // Going back to ISO unlocks the box but does not bring back the unchecked state it had
        // before JIS-2.
        QVERIFY(sentinels->isChecked());
        QVERIFY(edit("track2WriteLineEdit")->isEnabled());
    }

    void switchingToJis2EmptiesTracks2And3ButKeepsTheirColours()
    {
        edit("track1WriteLineEdit")->setText("AB");
        edit("track2WriteLineEdit")->setText("12");
        // No read result is handed in here: the read fields are filled from the page's own encoded
        // tracks, by this call and the click on ISO after it.
        page->encodeMagData();
        child<QRadioButton>("magIsoRadioButton")->click();
        QCOMPARE(edit("track2ReadLineEdit")->text(), QString(";12?"));
        QCOMPARE(baseOf(edit("track2LrcLineEdit")), QColor(Qt::green));

        child<QRadioButton>("magJis2RadioButton")->click();
        QVERIFY(edit("track2ReadLineEdit")->text().isEmpty());
        QVERIFY(edit("track2LrcLineEdit")->text().isEmpty());
        // Only the texts are cleared by the switch. A read result without bits, by contrast, also
        // sets the field back to its normal colour.
        QCOMPARE(baseOf(edit("track2LrcLineEdit")), QColor(Qt::green));
    }

    void darkThemeNormalPalette()
    {
        // Set after the page was built, so the page has to ask the host for the theme when it
        // colours the fields and not just once at the start.
        host.dark = true;
        page->handleMagReadResult(true, 0, {}, 0, {}, 0, {}, "");
        QCOMPARE(baseOf(edit("track1LrcLineEdit")), QColor(42, 42, 42));
        QCOMPARE(edit("track1LrcLineEdit")->palette().color(QPalette::Text), QColor(Qt::white));
    }

    void offsetsAreReadAndWrittenThroughTheKeySet()
    {
        QSignalSpy reads(host.requests.get(), &PrinterRequests::requestReadSettings);
        child<QPushButton>("refreshEncodingPushButton")->click();
        QCOMPARE(reads.count(), 1);
        // The same address and not an equal copy: the request carries the key set itself, so
        // values put into it are what the page shows later.
        QCOMPARE(reads.first().at(1).value<Kestrum::KeyValStore*>(), &keySets.encodingMap);
        // Saving is off while the read is pending, so that values about to be replaced are not
        // written; the spin boxes stay usable.
        QVERIFY(!child<QPushButton>("saveEncodingPushButton")->isEnabled());
        QVERIFY(child<QSpinBox>("encodingStartSpinBox")->isEnabled());

        // From here the test plays the worker: it puts the answers into the key set, then enables
        // the widgets and has the page show them.
        keySets.encodingMap["encoding-start"] = "-1200";
        keySets.encodingMap["encoding-zero-length"] = "0x10";
        page->enableEncodingWidgets(true);
        page->updateEncodingTabFromMap();
        QCOMPARE(child<QSpinBox>("encodingStartSpinBox")->value(), -1200);
        // "0x10" is not taken as hexadecimal: a value that is no plain decimal number shows as 0,
        // not as 16.
        QCOMPARE(child<QSpinBox>("encodingZeroLengthSpinBox")->value(), 0);

        child<QSpinBox>("encodingZeroLengthSpinBox")->setValue(300);
        QSignalSpy writes(host.requests.get(), &PrinterRequests::requestWriteSettings);
        child<QPushButton>("saveEncodingPushButton")->click();
        QCOMPARE(writes.count(), 1);
        QCOMPARE(writes.first().at(1).value<Kestrum::KeyValStore*>(), &keySets.encodingMap);
        // Save puts the spin box values into the key set before it sends the request. The
        // untouched offset goes back as the same text, the edited one as "300".
        QCOMPARE(keySets.encodingMap["encoding-start"], std::string("-1200"));
        QCOMPARE(keySets.encodingMap["encoding-zero-length"], std::string("300"));
        QVERIFY(!child<QPushButton>("refreshEncodingPushButton")->isEnabled());
    }

    void windowTakesTheSharedWriteCases_data() { addMagWriteCaseRows(); }

    // A refused case leaves exactly its sentence in the window's log, in red,
    // and no card job reaches the printer; an accepted one reads back as
    // written.
    void windowTakesTheSharedWriteCases()
    {
        QFETCH(QStringList, tracks);
        QFETCH(bool, jis2);
        QFETCH(bool, autoSentinels);
        QFETCH(QVariantMap, printerSettings);
        QFETCH(QString, refusal);
        // A whole window of its own; the page and host that init() made play no part in this test.
        SimulatedWindow w;
        // Here and below, a leading :: picks the free child() that takes a window, because the
        // member template of the same name hides it.
        openWindow(w);
        QWidget& window = *w.window;
        ::child<QCheckBox>(window, "statusCheckBox")->setChecked(true); // keep every log line
        connectWindow(w);
        showPage(w, "encodingTab");
        // Puts the row's settings into the window's key sets as if they had been read, before the
        // write that may be judged by them.
        storeAsRead(w.keySets(), printerSettings);

        ::child<QRadioButton>(window, jis2 ? "magJis2RadioButton" : "magIsoRadioButton")->click();
        auto* sentinels = ::child<QCheckBox>(window, "autoSentinelsCheckBox");
        if (sentinels->isChecked() != autoSentinels) {
            // A click on a disabled box does nothing, so without this check the row would quietly
            // test another case than the one it names.
            QVERIFY2(sentinels->isEnabled(), "the page cannot make this case");
            sentinels->click();
        }
        const char* writeFields[] = { "track1WriteLineEdit", "track2WriteLineEdit", "track3WriteLineEdit" };
        for (int t = 0; t < 3; ++t) {
            auto* field = ::child<QLineEdit>(window, writeFields[t]);
            // setText() works on a disabled field too, and the page would then ignore the text; an
            // empty track is fine either way.
            QVERIFY2(tracks[t].isEmpty() || field->isEnabled(), "the page cannot make this case");
            field->setText(tracks[t]);
        }

        // Drops what connecting and showing the page sent, so that the counts below cover only
        // this write.
        w.sim().clearJournal();
        ::child<QPushButton>(window, "magWritePushButton")->click();
        if (!refusal.isEmpty()) {
            // Looked up without polling, so the refusal has to be in the log by the time click()
            // returns.
            const QTextBlock line = findLogLine(window, refusal);
            QVERIFY2(line.isValid(), qPrintable(logLines(window).join('\n')));
            QCOMPARE(line.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
            QVERIFY(::child<QPushButton>(window, "magWritePushButton")->isEnabled());
            // Only after this wait does a count of 0 show that no job was still on its way.
            waitForAnswers(w);
            QCOMPARE(cardJobsSent(w.sim()), 0);
            return;
        }

        auto* read = ::child<QPushButton>(window, "magReadPushButton");
        // The button coming back on is the sign that the write has ended; the longer limit leaves
        // the simulated job time to finish.
        QTRY_VERIFY_WITH_TIMEOUT(read->isEnabled(), 20000);
        waitForAnswers(w);
        QCOMPARE(cardJobsSent(w.sim()), 1);
        read->click();
        QTRY_VERIFY_WITH_TIMEOUT(read->isEnabled(), 20000);
        waitForAnswers(w);
        const char* readFields[] = { "track1ReadLineEdit", "track2ReadLineEdit", "track3ReadLineEdit" };
        const char* lrcFields[] = { "track1LrcLineEdit", "track2LrcLineEdit", "track3LrcLineEdit" };
        for (int t = 0; t < 3; ++t) {
            const QString start = jis2 ? QStringLiteral("\x7f")
                : t == 0               ? QStringLiteral("%")
                                       : QStringLiteral(";");
            const QString end = jis2 ? QStringLiteral("\x7f") : QStringLiteral("?");
            // With automatic sentinels "123" on track 2 is expected as ";123?", without them as
            // "123". An empty track stays empty and gets no sentinels, and its colour is not
            // checked.
            const QString shown = tracks[t].isEmpty() ? QString()
                : autoSentinels                       ? start + tracks[t] + end
                                                      : tracks[t];
            QCOMPARE(::child<QLineEdit>(window, readFields[t])->text(), shown);
            if (!shown.isEmpty())
                QCOMPARE(baseOf(::child<QLineEdit>(window, lrcFields[t])), QColor(Qt::green));
        }
        // The read ends with the card ejected.
        QTRY_VERIFY(ejectedAfterTheRead(w.sim()));
    }
};

QTEST_MAIN(EncodingPageTest)
#include "encoding_page_test.moc"
