// A 100 MiB installer must pass through the program without being held in
// memory: the process's peak resident size, reset just before the check,
// may grow by less than 20 MB over the baseline while the whole update runs.
#include "http_test_server.h"
#include "release_signer.h"
#include "update_check.h"
#include "update_manager.h"

#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Kilobytes of the given /proc/self/status line ("VmRSS", "VmHWM").
qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer name. A line such as "VmRSS:   1234 kB" is
    // cut after the prefix, trimmed to "1234 kB" and split at the blank, giving 1234; a missing
    // field gives -1.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Makes the kernel's peak equal the present resident size.
bool resetPeak()
{
    // Writing 5 to this file is Linux's request to reset VmHWM, the peak resident size.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

// Keeps only the URLs. Reading the file here would bring the whole installer into the memory being
// measured.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class UpdateMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void largeInstallerStaysOutOfMemory();
};

void UpdateMemoryTest::largeInstallerStaysOutOfMemory()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizer keeps freed memory in quarantine, so the peak says nothing of the program");
#endif
    QStandardPaths::setTestModeEnabled(true);
    OpenedUrls opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");

    constexpr qint64 size = qint64(100) * 1024 * 1024;
    // The installer is this 64 KiB block repeated 1600 times, which is exactly 100 MiB, so the
    // digest covers as many bytes as the manifest states.
    QByteArray block(64 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131 + 7) & 0xff);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (qint64 sent = 0; sent < size; sent += block.size())
        digest.addData(block);

    ReleaseSigner publisher;
    UpdateSettings settings = UpdateSettings::ofThisBuild();
    settings.enabled = true;
    settings.publicKey = publisher.publicKey();
    HttpTestServer server;
    const QString versions = QString::fromLatin1(UpdateManager::versionsFileName);
    const QString manifestName = settings.packageName + QStringLiteral(".manifest");
    // Made from size and digest, so the test itself does not hold the full package either.
    const QByteArray manifest = ReleaseSigner::manifest(settings.packageName, "2.0.0", size, digest.result());
    server.setBody(versions, "2.0.0");
    server.setBody(versions + ".sig", publisher.sign("2.0.0"));
    server.setBody(manifestName, manifest);
    server.setBody(manifestName + ".sig", publisher.sign(manifest));
    server.streamBody(settings.packageName, block, size);

    UpdateCheckContext context;
    context.updateUrl = server.baseUrl();
    context.installedVersion = QStringLiteral("1.0.0");
    context.settings = settings;
    context.showMessageBox = [](const QString&, const QString&, bool, bool* yes) {
        if (yes)
            *yes = true;
    };
    bool launched = false;
    context.exitAfterLaunch = [&launched] { launched = true; };
    QStringList errors;

    // Done after all the setup, so that earlier peaks do not count towards the growth.
    if (!resetPeak())
        QSKIP("this kernel cannot reset the peak resident size");
    const qint64 baseline = statusKilobytes("VmRSS");
    checkForUpdates(context, true, [&errors](QString e) { errors << e; });
    // Read straight after the check, before the comparisons below use memory of their own.
    const qint64 peak = statusKilobytes("VmHWM");

    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY(launched);
    QCOMPARE(opener.opened.size(), 1);
    // Asks the file system for the size and does not read the file.
    QCOMPARE(QFileInfo(opener.opened[0].toLocalFile()).size(), size);
    const qint64 growth = peak - baseline;
    qInfo("peak resident size grew by %lld KiB over a baseline of %lld KiB", growth, baseline);
    // The limit is 20000 KiB, while the installer is 102400 KiB, so holding it whole could not
    // pass.
    QVERIFY2(growth < 20 * 1000, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));
}

QTEST_MAIN(UpdateMemoryTest)
#include "update_memory_test.moc"
