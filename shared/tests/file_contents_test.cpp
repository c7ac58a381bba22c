// Reading the user's files: exact bytes, and a reason that names the file
// when it cannot be read.
#include "file_contents.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs both readers, the vector one and the mapped one, over the same cases. Qt Test pairs each
// slot with the "_data" slot of the same name and calls it once per row.
class FileContentsTest : public QObject {
    Q_OBJECT

private slots:
    void readsExactBytes_data();
    void readsExactBytes();
    void unreadablePathsAreExplained_data();
    void unreadablePathsAreExplained();

private:
    QTemporaryDir dir;
};

void FileContentsTest::readsExactBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // The explicit length 9 keeps the bytes after the embedded zero, where a plain C string would
    // end.
    QTest::newRow("text with zero bytes") << QByteArray("<prn/>\0\x01\xFF", 9);
    QByteArray large(3 * 1024 * 1024 + 17, '\0');
    // The product alone repeats every 256 bytes. The shifted term changes every 2048, so
    // neighbouring blocks differ and misplaced ones show up.
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 131 + (i >> 11));
    QTest::newRow("several MiB") << large;
}

void FileContentsTest::readsExactBytes()
{
    QFETCH(QByteArray, bytes);
    const QString path = dir.filePath("data.bin");
    QFile file(path);
    // Rows share one path, so Truncate removes what a longer earlier row left.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    // Starts filled to show that reading replaces old content, which matters most for the empty
    // row.
    std::vector<std::uint8_t> contents = { 1, 2, 3 };
    QString problem;
    QVERIFY2(FileContents::read(path, contents, &problem), qPrintable(problem));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(contents.data()), int(contents.size())), bytes);

    FileBytes mapped;
    QVERIFY2(mapped.open(path, &problem), qPrintable(problem));
    QCOMPARE(QByteArray(mapped.data(), int(mapped.size())), bytes);
}

void FileContentsTest::unreadablePathsAreExplained_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    // This reason is the system's own error text, while the other two rows expect the reader's
    // wording.
    QTest::newRow("missing file") << dir.filePath("missing.prn") << "No such file";
    QTest::newRow("folder") << dir.path() << "folder";
    // The empty path is contained in any message, so only the reason is really tested here.
    QTest::newRow("no path") << QString() << "No file was chosen";
}

void FileContentsTest::unreadablePathsAreExplained()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    std::vector<std::uint8_t> contents;
    QString problem;
    QVERIFY(!FileContents::read(path, contents, &problem));
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
    FileBytes mapped;
    // Cleared so that the first reader's message cannot satisfy the check on the second.
    problem.clear();
    QVERIFY(!mapped.open(path, &problem));
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
}

QTEST_GUILESS_MAIN(FileContentsTest)
#include "file_contents_test.moc"
