// The printer's error record, as every front end reads it.
#include "error_record.h"

#include <QtTest>

// A record is tab-separated: number, title, explanation, then the retry and cancel flags.
class ErrorRecordTest : public QObject {
    Q_OBJECT

private slots:
    // refusesCommand is expected wherever there is an error and neither flag is "true".
    void readsTheFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<QString>("oneLine");
        QTest::addColumn<bool>("refusesCommand");
        QTest::newRow("refusal") << "1005\tNo card\tThere is no card.\t\t"
                                 << "There is no card." << "1005 No card: There is no card." << true;
        QTest::newRow("job error, retry and cancel")
            << "3001\tRibbon out\tReplace the ribbon.\ttrue\ttrue"
            << "Replace the ribbon." << "3001 Ribbon out: Replace the ribbon." << false;
        // With an empty explanation the title takes its place, and the single line ends after the
        // title instead of repeating it.
        QTest::newRow("cancel only") << "3002\tJam\t\t\ttrue" << "Jam" << "3002 Jam" << false;
        // A printer that writes the word says what it means.
        QTest::newRow("false is not allowed") << "3003\tJam\tOpen the cover.\tfalse\tfalse"
                                              << "Open the cover." << "3003 Jam: Open the cover." << true;
        // Missing trailing fields count as empty, so this behaves like a record with no flags set.
        QTest::newRow("fields missing from the end") << "2001\tSetting refused"
                                                     << "Setting refused" << "2001 Setting refused" << true;
        // Text without tabs is shown whole in both forms and still counts as a refusal.
        QTest::newRow("not a record") << "printer on fire" << "printer on fire" << "printer on fire" << true;
        // Empty text means no error, hence no refusal.
        QTest::newRow("none") << "" << "" << "" << false;
    }

    void readsTheFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, explanation);
        QFETCH(QString, oneLine);
        QFETCH(bool, refusesCommand);
        const ErrorRecord record = ErrorRecord::parse(text);
        // The raw text must survive parsing unchanged.
        QCOMPARE(record.text, text);
        QCOMPARE(record.explanation(), explanation);
        QCOMPARE(record.oneLine(), oneLine);
        QCOMPARE(record.refusesCommand(), refusesCommand);
    }
};

QTEST_GUILESS_MAIN(ErrorRecordTest)
#include "error_record_test.moc"
