// Saving where the user said: a pipe or a device stays what it is and gets the
// data; a regular file is replaced whole; printer text never steers the name.
#include "output_file.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Saves through OutputFile, first open and then commit, to real named pipes, a pseudo-terminal and
// regular files, then looks at the file system to see what became of the target. A Node taken
// before and after a save tells whether the same object still stands at a path. Further tests
// cover permissions, targets that open must refuse, and the cleaning of printer text for file
// names. The tests share one temporary folder, and the first relies on finding it otherwise empty.
struct Node {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;
    bool operator==(const Node& other) const
    {
        return device == other.device && inode == other.inode && type == other.type;
    }
};

Node nodeAt(const QString& path)
{
    // lstat does not follow a symbolic link, so a link yields its own node and not its target's.
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    // The mask keeps the file type and drops the permission bits, so a change of mode alone leaves
    // two nodes equal.
    return { status.st_dev, status.st_ino, mode_t(status.st_mode & S_IFMT) };
}

// Everything read from `descriptor` until its writer closes it.
QByteArray readToEnd(int descriptor)
{
    QByteArray all;
    char chunk[4096];
    ssize_t got;
    // A read may return less than asked, so only `got` bytes are added; 0 means the writer has
    // closed, and a negative result ends the loop too.
    while ((got = ::read(descriptor, chunk, sizeof chunk)) > 0)
        all.append(chunk, int(got));
    return all;
}

bool save(const QString& path, const QByteArray& data, FileAccess access, QString* problem)
{
    OutputFile file(path, access);
    // commit runs only after a successful open, so `problem` comes from the step that failed.
    return file.open(problem) && file.commit(data.constData(), data.size(), problem);
}

} // namespace

class OutputFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void aNamedPipeIsWrittenIntoNotReplaced()
    {
        const QString path = dir.filePath("pipe");
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        const Node before = nodeAt(path);
        QByteArray received;
        // The reader opens after the writer started waiting for it.
        std::thread reader([&] {
            QThread::msleep(100);
            const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            received = readToEnd(descriptor);
            ::close(descriptor);
        });
        // 300003 bytes are more than a pipe buffers by default on Linux (64 KiB), so the save must
        // go on writing while the reader drains it; "end" shows that the tail arrives.
        const QByteArray data = QByteArray(300000, 'b') + "end";
        QString problem;
        // Kept in a variable until the thread is joined: a failing QVERIFY2 returns at once, and
        // destroying a thread that is still joinable terminates the program. The join also makes
        // `received` ready to read.
        const bool saved = save(path, data, FileAccess::OwnerOnly, &problem);
        reader.join();
        QVERIFY2(saved, qPrintable(problem));
        QCOMPARE(received, data);
        QVERIFY(nodeAt(path) == before);
        // No temporary file may stay beside the pipe. This needs the folder to itself, so the test
        // must remain the first slot that creates anything in `dir`.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot),
            QStringList { "pipe" });
    }

    void aTerminalIsWrittenIntoNotReplaced()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process. The other side can be opened only after grantpt and unlockpt.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString terminal = QString::fromLocal8Bit(::ptsname(master));
        // A link in our own folder, so the name given is ours, not a /dev node.
        const QString path = dir.filePath("terminal");
        QVERIFY(QFile::link(terminal, path));
        // Taken from the terminal itself, since nodeAt on `path` would describe the link.
        const Node before = nodeAt(terminal);
        QString problem;
        QVERIFY2(save(path, "report-bytes", FileAccess::Shared, &problem), qPrintable(problem));
        // Larger than the 12 bytes sent, so extra output would show. The text has no line end,
        // which a terminal may expand to two characters.
        QByteArray received(64, '\0');
        const ssize_t got = ::read(master, received.data(), received.size());
        // Taken before the master closes: the terminal's node goes with it.
        const Node after = nodeAt(terminal);
        ::close(master);
        QCOMPARE(received.left(int(got)), QByteArray("report-bytes"));
        QVERIFY2(after == before,
            qPrintable(QString("%1 %2 %3 / %4 %5 %6")
                           .arg(before.device)
                           .arg(before.inode)
                           .arg(before.type)
                           .arg(after.device)
                           .arg(after.inode)
                           .arg(after.type)));
        // A save that replaced the name would have left a regular file here.
        QVERIFY(QFileInfo(path).isSymLink());
    }

    void aPipeNobodyReadsIsRefusedAtOnceWhenAskedTo()
    {
        const QString path = dir.filePath("unread");
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // No reader ever opens this pipe, so a save that waits for one would hang the test.
        OutputFile file(path, FileAccess::Shared, ReaderWait::Refuse);
        QString problem;
        QVERIFY(!file.open(&problem));
        QCOMPARE(problem, "Cannot write \"" + path + "\": it is a named pipe that no program is reading.");
        QVERIFY(nodeAt(path).type == S_IFIFO);
    }

    void aRegularFileIsReplacedWhole_data()
    {
        QTest::addColumn<int>("access");
        QTest::addColumn<int>("expectedMode");
        QTest::newRow("owner only") << int(FileAccess::OwnerOnly) << 0600;
        QTest::newRow("shared, as before") << int(FileAccess::Shared) << 0644;
    }

    void aRegularFileIsReplacedWhole()
    {
        QFETCH(int, access);
        QFETCH(int, expectedMode);
        const QString path = dir.filePath("backup.json");
        QFile::remove(path);
        // The old file is longer than the new text, so an overwrite in place would leave 997 old
        // bytes behind. Its mode is set to 0644 whatever the umask, so the owner-only row has to
        // end with tighter permissions than it found.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'o'));
        old.close();
        ::chmod(QFile::encodeName(path).constData(), 0644);
        QString problem;
        QVERIFY2(save(path, "new", FileAccess(access), &problem), qPrintable(problem));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("new"));
        struct stat status { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QCOMPARE(int(status.st_mode & 0777), expectedMode);
    }

    void aNewBackupIsOwnerOnly()
    {
        const QString path = dir.filePath("new-backup.json");
        QString problem;
        QVERIFY2(save(path, "{}", FileAccess::OwnerOnly, &problem), qPrintable(problem));
        struct stat status { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QCOMPARE(int(status.st_mode & 0777), 0600);
    }

    // A link planted under the name would have its target replaced.
    void aLinkToAFileIsRefusedAndItsTargetKept_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("to a file") << true;
        QTest::newRow("to nothing yet") << false;
    }

    void aLinkToAFileIsRefusedAndItsTargetKept()
    {
        QFETCH(bool, targetExists);
        const QString victim = dir.filePath(targetExists ? "victim" : "not-yet");
        if (targetExists) {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        const QString path = dir.filePath(targetExists ? "planted" : "planted-dangling");
        QVERIFY(QFile::link(victim, path));
        QString problem;
        QVERIFY(!save(path, "bundle", FileAccess::OwnerOnly, &problem));
        QCOMPARE(problem,
            QString("Cannot write \"%1\": it is a symbolic link; name the file itself, not a link to it.")
                .arg(path));
        QVERIFY(QFileInfo(path).isSymLink());
        if (targetExists) {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("keep me"));
        } else {
            QVERIFY(!QFileInfo::exists(victim));
        }
    }

    void aMissingFolderIsRefusedBeforeWriting()
    {
        // The folder "missing" is never created, and open must already report that, before there
        // is data to lose.
        const QString path = dir.filePath("missing/report.zip");
        OutputFile file(path);
        QString problem;
        QVERIFY(!file.open(&problem));
        QVERIFY2(problem.startsWith("Cannot write \"" + path + "\": "), qPrintable(problem));
    }

    void printerTextBecomesAPartOfAFileName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("part");
        QTest::newRow("a serial") << "A12345"
                                  << "A12345";
        // Slashes become "_", giving ".._.._etc_passwd", and the leading dots go, leaving
        // "_.._etc_passwd": one name without a folder step.
        QTest::newRow("folders") << "../../etc/passwd"
                                 << "_.._etc_passwd";
        QTest::newRow("backslashes") << "..\\..\\boot"
                                     << "_.._boot";
        QTest::newRow("only dots") << ".."
                                   << "";
        QTest::newRow("control characters") << "K1\n\x01\t2"
                                            << "K1___2";
        QTest::newRow("reserved characters") << "a:b*c?d\"e<f>g|h"
                                             << "a_b_c_d_e_f_g_h";
        QTest::newRow("too long") << QString(200, 'S') << QString(64, 'S');
        // Blank text, like text of dots only, leaves nothing, so a caller must be ready for an
        // empty part.
        QTest::newRow("blank") << "   "
                               << "";
    }

    void printerTextBecomesAPartOfAFileName()
    {
        QFETCH(QString, text);
        QFETCH(QString, part);
        QCOMPARE(fileNamePartFromPrinterText(text), part);
    }
};

QTEST_GUILESS_MAIN(OutputFileTest)
#include "output_file_test.moc"
