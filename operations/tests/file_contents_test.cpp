// Reading the user's files: exact bytes, and a reason that names the file
// and the real problem when it cannot be used. Every way in (the window's
// check, the worker's readers) gives the same answer, and none of them hangs
// on a pipe or a device that never ends.
#include "file_contents.h"
#include "test_platform.h"
#include "upload_file_check.h"

#include <QTemporaryDir>
#include <QtTest>


// Sends the same files through four ways in, uploadFileProblem, readUploadFile, FileContents::read
// and FileBytes::open, and compares the answers. One test writes known bytes and reads them back
// with the last two; the other gives all four a path they must refuse and looks for the path and
// the reason in the text. The files made here live in one temporary folder and exist before a
// reader opens them.
class FileContentsTest : public QObject {
    Q_OBJECT

private slots:
    void readsExactBytes_data();
    void readsExactBytes();
    void unreadablePathsAreExplained_data();
    void unreadablePathsAreExplained();

private:
    QString sizedFile(const QString& name, qint64 size); // sparse: costs no disk space

    QTemporaryDir dir;
};

QString FileContentsTest::sizedFile(const QString& name, qint64 size)
{
    QFile file(dir.filePath(name));
    // A failure ends the whole run: a row without its file would be refused for another reason.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot make %s", qPrintable(file.fileName()));
    return file.fileName();
}

void FileContentsTest::readsExactBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The length is given because a plain C string would end at the zero byte: 6 characters and 3
    // raw bytes make 9.
    QTest::newRow("text with zero bytes") << QByteArray("<prn/>\0\x01\xFF", 9);
    QByteArray large(3 * 1024 * 1024 + 17, '\0');
    // i * 131 repeats every 256 bytes, and i >> 11 shifts the pattern by one every 2048, so two
    // neighbouring 2048-byte blocks in the wrong order do not compare equal.
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 131 + (i >> 11));
    QTest::newRow("several MiB") << large;
}

void FileContentsTest::readsExactBytes()
{
    QFETCH(QByteArray, bytes);
    const QString path = dir.filePath("data.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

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
    QTest::newRow("folder") << dir.path() << "is a folder";
    QTest::newRow("no path") << QString() << "no file was chosen";
    QTest::newRow("empty file") << sizedFile("empty.bin", 0) << "is empty";
    QTest::newRow("300 MB") << sizedFile("big.bin", 300000000) << "larger than 100 MiB";
    // 2^31 + 1 is 2147483649, which a 32-bit int would wrap to a negative size below the limit;
    // the cast keeps the shift in 64 bits.
    QTest::newRow("over 2 GiB") << sizedFile("huge.bin", (qint64(1) << 31) + 1) << "larger than 100 MiB";
    for (const RefusedPath& refused : refusedPaths(dir.path()))
        QTest::newRow(qPrintable(refused.row)) << refused.path << refused.reason;
}

void FileContentsTest::unreadablePathsAreExplained()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QString problem = uploadFileProblem(path);
    // An empty path is contained in every text, so for the "no path" row only the reason counts.
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
    // Filled beforehand, so the empty result below shows that a refusal clears the caller's
    // buffer.
    QByteArray data("left over");
    QVERIFY(!readUploadFile(path, data, problem));
    QVERIFY(data.isEmpty());
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
    std::vector<std::uint8_t> contents;
    problem.clear();
    QVERIFY(!FileContents::read(path, contents, &problem));
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
    FileBytes mapped;
    problem.clear();
    QVERIFY(!mapped.open(path, &problem));
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
}

QTEST_GUILESS_MAIN(FileContentsTest)
#include "file_contents_test.moc"
