/*
 * Fixes the order in which versions sort and the way their text is split. Each comparison row
 * gives two texts and the expected sign, and compare() checks it in both directions and against
 * operator<. The splitting rows show that empty components are kept. The code handles text only
 * and needs no application object.
 */
#include "version.h"

#include <QtTest>

class VersionTest : public QObject {
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void splitsKeepingEmptyComponents_data();
    void splitsKeepingEmptyComponents();
};

void VersionTest::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("numeric not text order") << "1.10"
                                            << "1.9" << 1;
    QTest::newRow("same") << "1.4.12"
                          << "1.4.12" << 0;
    QTest::newRow("leading zero equals") << "1.07"
                                         << "1.7" << 0;
    // Missing components do not count as zero, so 1.2 and 1.2.0 differ.
    QTest::newRow("shorter is older") << "1.2"
                                      << "1.2.0" << -1;
    QTest::newRow("longer is newer") << "1.2.0"
                                     << "1.2" << 1;
    QTest::newRow("shorter older than patch") << "1.2"
                                              << "1.2.5" << -1;
    // An additional last component normally makes a version newer, but one with "rc" makes it
    // older.
    QTest::newRow("release newer than its rc component") << "1.2"
                                                         << "1.2.rc1" << 1;
    QTest::newRow("rc component older than release") << "1.2.rc1"
                                                     << "1.2" << -1;
    QTest::newRow("rc suffix older than release") << "1.2rc1"
                                                  << "1.2" << -1;
    QTest::newRow("rc1 older than rc2") << "1.2rc1"
                                        << "1.2rc2" << -1;
    // The candidate number outweighs the digit before it: 2rc10 ranks above 3rc1 although 2 is
    // less than 3.
    QTest::newRow("rc10 against rc1 of next minor") << "1.2rc10"
                                                    << "1.3rc1" << 1;
    QTest::newRow("empty older than 1.0") << ""
                                          << "1.0" << -1;
    // Components that are not numbers are not compared by their text.
    QTest::newRow("beta equals alpha") << "1.beta"
                                       << "1.alpha" << 0;
    QTest::newRow("upper-case RC is no candidate") << "1.2RC1"
                                                   << "1.2" << -1;
    QTest::newRow("empty component older than number") << "1..2"
                                                       << "1.0.2" << -1;
    QTest::newRow("rc installed, release offered") << "1.5.2rc1"
                                                   << "1.5.2" << -1;
    // The last component is 5, so the longer version is newer even though an rc component stands
    // before it.
    QTest::newRow("only extra last component counts") << "1.2.rc1.5"
                                                      << "1.2" << 1;
}

void VersionTest::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    const Version va(a);
    const Version vb(b);
    QCOMPARE(Version::compare(va, vb), expected);
    // The swapped call must give the negated result, so expected has to be exactly -1, 0 or 1.
    QCOMPARE(Version::compare(vb, va), -expected);
    QCOMPARE(va < vb, expected < 0);
}

void VersionTest::splitsKeepingEmptyComponents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("components");
    QTest::newRow("three") << "1.4.12" << QStringList { "1", "4", "12" };
    QTest::newRow("rc") << "2.0rc3" << QStringList { "2", "0rc3" };
    QTest::newRow("empty inside") << "1..2" << QStringList { "1", "", "2" };
    QTest::newRow("empty text") << "" << QStringList { "" };
}

void VersionTest::splitsKeepingEmptyComponents()
{
    QFETCH(QString, text);
    QFETCH(QStringList, components);
    const Version version(text);
    QCOMPARE(version.parts(), components);
    // Holds for every row, the ones with empty components included, so isValid() does not mean
    // that each part is a number.
    QVERIFY(version.isValid());
}

QTEST_APPLESS_MAIN(VersionTest)
#include "version_test.moc"
