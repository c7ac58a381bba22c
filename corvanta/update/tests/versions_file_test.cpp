/*
 * Runs two table-driven tests over the parsers that read text from the update server: raw bytes go
 * to VersionsFile::offeredVersion, and manifest texts go to UpdateManifest::parse. Each _data slot
 * builds the table for the test of the same base name, which Qt then calls once per row, so the
 * column names must match what the test fetches. Neither test needs a network or files, because
 * both parsers take bytes already in memory.
 */
#include "update_manifest.h"
#include "versions_file.h"

#include <QtTest>

class VersionsFileTest : public QObject {
    Q_OBJECT

private slots:
    void offeredVersion_data();
    void offeredVersion();
    void manifest_data();
    void manifest();
};

void VersionsFileTest::offeredVersion_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("offered"); // empty: none
    QTest::addColumn<bool>("empty");

    QTest::newRow("release") << QByteArray("1.5.2") << "1.5.2" << false;
    QTest::newRow("rc suffix") << QByteArray("2.0rc3") << "2.0rc3" << false;
    QTest::newRow("rc component") << QByteArray("1.2.rc1,x") << "1.2.rc1" << false;
    // Nine digits is the longest component accepted; even 999999999 fits a 32-bit int, which the
    // version comparison relies on.
    QTest::newRow("nine-digit component") << QByteArray("123456789.1") << "123456789.1" << false;
    // Trimming leaves nothing, so the flag is true. The malformed rows also return an empty
    // version, but with the flag false, and only that tells them from a server with nothing to
    // offer.
    QTest::newRow("empty file") << QByteArray("  \r\n") << "" << true;
    // With no comma the whole text is the first field, so the extra line makes it fail and the
    // server's message never passes for a version.
    QTest::newRow("message after the version")
        << QByteArray("99.0\nYour licence expired. Call us.") << "" << false;
    // Trimming works on the ends of the whole file, so this newline stays inside the field and
    // must be refused by the pattern.
    QTest::newRow("newline inside the first field") << QByteArray("1.2\n,x") << "" << false;
    QTest::newRow("markup") << QByteArray("<b>2.0</b>") << "" << false;
    QTest::newRow("letters") << QByteArray("1.beta") << "" << false;
    QTest::newRow("upper-case RC") << QByteArray("1.2RC1") << "" << false;
    QTest::newRow("empty component") << QByteArray("1..2") << "" << false;
    QTest::newRow("trailing dot") << QByteArray("1.2.") << "" << false;
    QTest::newRow("number beyond an int") << QByteArray("1.9999999999") << "" << false;
    // Taking out "rc" turns 7770rc2777771 into 77702777771, eleven digits; the row below gives
    // 777027777, nine digits, and passes.
    QTest::newRow("rc part with the number beyond an int") << QByteArray("1.7770rc2777771") << "" << false;
    QTest::newRow("rc part within an int") << QByteArray("1.7770rc27777") << "1.7770rc27777" << false;
    // The text is 35 characters long: 21 digits and 14 dots.
    QTest::newRow("longer than 32") << QByteArray("1.2.3.4.5.6.7.8.9.10.11.12.13.14.15") << "" << false;
    QTest::newRow("blank inside the field") << QByteArray("1.5 ,x") << "" << false;
    QTest::newRow("bare rc") << QByteArray("rc1") << "" << false;
}

void VersionsFileTest::offeredVersion()
{
    QFETCH(QByteArray, file);
    bool empty = false;
    QTEST(VersionsFile::offeredVersion(file, &empty), "offered");
    QTEST(empty, "empty");
}

void VersionsFileTest::manifest_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");

    const QByteArray digest = QByteArray(64, 'a');
    // The later rows are edits of this valid text, so a failing row points at the rule it breaks.
    // They wrap it in QByteArray(good) because replace() changes the object it is called on.
    const QByteArray good = "package=corvanta_amd64.deb\nversion=1.6.0\nsize=1234\nsha256=" + digest + "\n";
    QTest::newRow("complete") << good << true;
    QTest::newRow("no final newline") << good.chopped(1) << true;
    QTest::newRow("fields in another order")
        << QByteArray("sha256=" + digest + "\nsize=1234\nversion=1.6.0\npackage=corvanta_amd64.deb") << true;
    QTest::newRow("field twice") << good + "version=9.9.9\n" << false;
    QTest::newRow("unknown field") << QByteArray(good).replace("size=", "length=") << false;
    QTest::newRow("field missing") << QByteArray(good).replace("size=1234\n", "") << false;
    QTest::newRow("extra field") << good + "notes=hi\n" << false;
    // The parser drops one empty last line; the second newline leaves another, which has no "=".
    QTest::newRow("blank line") << good + "\n" << false;
    QTest::newRow("CRLF lines") << QByteArray(good).replace("\n", "\r\n") << false;
    QTest::newRow("bad version") << QByteArray(good).replace("1.6.0", "1.6.0 final") << false;
    QTest::newRow("size zero") << QByteArray(good).replace("size=1234", "size=0") << false;
    QTest::newRow("negative size") << QByteArray(good).replace("size=1234", "size=-5") << false;
    // The cap is 512 * 1024 * 1024 = 536870912 bytes, so this is one byte over it and the next row
    // is exactly on it.
    QTest::newRow("size over the cap") << QByteArray(good).replace("size=1234", "size=536870913") << false;
    QTest::newRow("size at the cap") << QByteArray(good).replace("size=1234", "size=536870912") << true;
    QTest::newRow("size with a plus") << QByteArray(good).replace("size=1234", "size=+1234") << false;
    QTest::newRow("short digest") << QByteArray(good).replace(digest, digest.left(62)) << false;
    QTest::newRow("upper-case digest") << QByteArray(good).replace(digest, QByteArray(64, 'A')) << false;
    QTest::newRow("path in the package name")
        << QByteArray(good).replace("corvanta_amd64.deb", "../corvanta.deb") << false;
    QTest::newRow("oversize") << good + QByteArray(2000, '#') << false;
}

void VersionsFileTest::manifest()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    const std::optional<UpdateManifest> manifest = UpdateManifest::parse(text);
    QCOMPARE(manifest.has_value(), valid);
    // A failed QCOMPARE returns from the test, so the manifest is known to hold a value when it is
    // dereferenced here.
    if (valid) {
        QCOMPARE(manifest->package, QStringLiteral("corvanta_amd64.deb"));
        QCOMPARE(manifest->version, QStringLiteral("1.6.0"));
        QCOMPARE(manifest->sha256, QByteArray::fromHex(QByteArray(64, 'a')));
        // The rows marked valid carry either 1234 or the cap as their size.
        QVERIFY(manifest->size == 1234 || manifest->size == UpdateManifest::maxPackageBytes);
    }
}

QTEST_APPLESS_MAIN(VersionsFileTest)
#include "versions_file_test.moc"
