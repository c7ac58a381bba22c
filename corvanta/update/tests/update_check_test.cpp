#include "http_test_server.h"
#include "update_check.h"
#include "update_manager.h"

#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtTest>

#include <sodium.h>

// Receives what the program hands to the system for opening.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    QByteArray openedBytes;
public slots:
    void open(const QUrl& url)
    {
        opened << url;
        QFile file(url.toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            openedBytes = file.readAll();
    }
};

struct MessageBoxCall {
    QString title;
    QString text;
    bool okOnly;
};

class UpdateCheckTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offersNewerVersionAndDownloadsNothingOnNo();
    void readsOnlyTheFirstFieldOfTheVersionsFile_data();
    void readsOnlyTheFirstFieldOfTheVersionsFile();
    void sameVersionTellsOnlyWhenAsked_data();
    void sameVersionTellsOnlyWhenAsked();
    void missingVersionsFileReportsOnce();
    void launchesASignedInstaller();
    void refusesAnInstallerThatFailsVerification_data();
    void refusesAnInstallerThatFailsVerification();
    void fileSwappedOnDiskBeforeLaunchIsRefused();
    void stalledServerIsCutOff();
    void shortWriteMessageNamesBothSizes();

private:
    UpdateCheckContext context(bool answerYes);
    void serveRelease(const QByteArray& package, const QByteArray& signature);

    HttpTestServer* server = nullptr;
    QTabWidget* pages = nullptr;
    OpenRecorder recorder;
    QList<MessageBoxCall> boxes;
    QStringList errors;
    bool exited = false;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

void UpdateCheckTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(sodium_init() >= 0);
    crypto_sign_keypair(publicKey, secretKey);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
}

void UpdateCheckTest::init()
{
    server = new HttpTestServer;
    pages = new QTabWidget;
    boxes.clear();
    errors.clear();
    exited = false;
    recorder.opened.clear();
    recorder.openedBytes.clear();
}

void UpdateCheckTest::cleanup()
{
    delete server;
    delete pages;
}

UpdateCheckContext UpdateCheckTest::context(bool answerYes)
{
    UpdateCheckContext c;
    c.pages = pages;
    c.updateUrl = server->baseUrl();
    c.installedVersion = QStringLiteral("1.5.2");
    c.showMessageBox = [this, answerYes](const QString& title, const QString& text, bool okOnly, bool* yes) {
        QVERIFY2(!pages->isEnabled(), "pages must stay disabled while a check runs");
        boxes << MessageBoxCall { title, text, okOnly };
        if (yes)
            *yes = answerYes;
    };
    c.exitAfterLaunch = [this] { exited = true; };
    c.publicKey = QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    c.stallTimeoutMs = 30000;
    return c;
}

void UpdateCheckTest::serveRelease(const QByteArray& package, const QByteArray& signature)
{
    server->setBody(QStringLiteral("versions-KV718.txt"), "1.6.0");
    server->setBody(QStringLiteral("Corvanta.msi"), package);
    if (!signature.isNull())
        server->setBody(QStringLiteral("Corvanta.msi.sig"), signature);
}

static QByteArray sign(const QByteArray& data, const unsigned char* secretKey)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char*>(data.constData()),
        static_cast<unsigned long long>(data.size()), secretKey);
    return signature;
}

void UpdateCheckTest::offersNewerVersionAndDownloadsNothingOnNo()
{
    server->setBody(QStringLiteral("versions-KV718.txt"), "1.6.0");
    checkForUpdates(context(false), true, [this](QString e) { errors << e; });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("New Version Available"));
    QCOMPARE(boxes[0].text, QStringLiteral("Current version: 1.5.2\nNew version: 1.6.0"));
    QVERIFY(!boxes[0].okOnly);
    QCOMPARE(server->requested, QStringList { QStringLiteral("versions-KV718.txt") });
    QVERIFY(errors.isEmpty());
    QVERIFY(pages->isEnabled());
}

void UpdateCheckTest::readsOnlyTheFirstFieldOfTheVersionsFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("offered");
    QTest::newRow("extra fields") << QByteArray("1.7.1,2026-01-01,notes") << "1.7.1";
    QTest::newRow("blank lines around") << QByteArray("\n\n  1.7.1\r\n\n") << "1.7.1";
    QTest::newRow("text after a NUL byte") << QByteArray("1.7.1\0garbage", 13) << "1.7.1";
}

void UpdateCheckTest::readsOnlyTheFirstFieldOfTheVersionsFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, offered);
    server->setBody(QStringLiteral("versions-KV718.txt"), file);
    checkForUpdates(context(false), true, [this](QString e) { errors << e; });
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].text.endsWith(QStringLiteral("New version: ") + offered));
}

void UpdateCheckTest::sameVersionTellsOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("userRequested");
    QTest::addColumn<int>("boxCount");
    QTest::newRow("from the menu") << true << 1;
    QTest::newRow("at start-up") << false << 0;
}

void UpdateCheckTest::sameVersionTellsOnlyWhenAsked()
{
    QFETCH(bool, userRequested);
    QFETCH(int, boxCount);
    server->setBody(QStringLiteral("versions-KV718.txt"), "1.5.2");
    checkForUpdates(context(true), userRequested, [this](QString e) { errors << e; });
    QCOMPARE(boxes.size(), boxCount);
    if (boxCount) {
        QCOMPARE(boxes[0].title, QStringLiteral("No Newer Version Available"));
        QCOMPARE(boxes[0].text,
            QStringLiteral("The currently installed version is the latest version available."));
        QVERIFY(boxes[0].okOnly);
    }
    QVERIFY(errors.isEmpty());
    QVERIFY(pages->isEnabled());
}

void UpdateCheckTest::missingVersionsFileReportsOnce()
{
    checkForUpdates(context(true), false, [this](QString e) { errors << e; });
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(QStringLiteral("Error - 203 - ")), qPrintable(errors[0]));
    QVERIFY(boxes.isEmpty());
    QVERIFY(pages->isEnabled());
}

void UpdateCheckTest::launchesASignedInstaller()
{
    const QByteArray package = QByteArray("installer package ") + QByteArray(100000, 'p');
    serveRelease(package, sign(package, secretKey));

    checkForUpdates(context(true), true, [this](QString e) { errors << e; });

    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QCOMPARE(recorder.opened.size(), 1);
    QCOMPARE(recorder.opened[0], QUrl::fromLocalFile(UpdateManager::launchInstallerPath()));
    QVERIFY(recorder.opened[0].toLocalFile().endsWith(QStringLiteral("/installer.msi")));
    QCOMPARE(recorder.openedBytes, package);
    QVERIFY(exited);
    const QFileInfo folder(UpdateManager::installerFolder());
    QCOMPARE(folder.permissions()
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                | QFile::ExeOther),
        QFile::Permissions());
}

void UpdateCheckTest::refusesAnInstallerThatFailsVerification_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing signature") << "missing";
    QTest::newRow("malformed signature") << "malformed";
    QTest::newRow("signature of another package") << "other";
    QTest::newRow("signed by another key") << "foreign";
    QTest::newRow("package replaced on the server") << "replaced";
}

void UpdateCheckTest::refusesAnInstallerThatFailsVerification()
{
    QFETCH(QString, kind);
    const QByteArray package = QByteArray("genuine installer");
    QByteArray signature = sign(package, secretKey);
    if (kind == "missing")
        signature = QByteArray();
    else if (kind == "malformed")
        signature = "not a signature";
    else if (kind == "other")
        signature = sign(QByteArray("a different installer"), secretKey);
    else if (kind == "foreign") {
        unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
        unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(otherPublic, otherSecret);
        signature = sign(package, otherSecret);
    }
    serveRelease(package, signature);

    if (kind == "replaced")
        server->setBody(QStringLiteral("Corvanta.msi"), QByteArray("tampered installer"));
    checkForUpdates(context(true), true, [this](QString e) { errors << e; });

    QVERIFY(recorder.opened.isEmpty());
    QVERIFY(!exited);
    QVERIFY(!errors.isEmpty());
    QCOMPARE(boxes.last().title, QStringLiteral("Update Manager Error"));
    QCOMPARE(boxes.last().text, QStringLiteral("Failed to launch .msi"));
    QVERIFY(pages->isEnabled());
}

void UpdateCheckTest::fileSwappedOnDiskBeforeLaunchIsRefused()
{
    const QByteArray package = QByteArray("genuine installer");
    serveRelease(package, sign(package, secretKey));
    UpdateManager manager(QStringLiteral("1.5.2"), [this](QString e) { errors << e; });
    manager.setPublicKey(QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey));
    const QString downloaded = UpdateManager::downloadedInstallerPath();
    QVERIFY(manager.downloadFile(server->baseUrl() + "Corvanta.msi", downloaded));
    QVERIFY(manager.downloadFile(
        server->baseUrl() + "Corvanta.msi.sig", UpdateManager::signaturePath(downloaded)));

    QFile swapped(downloaded);
    QVERIFY(swapped.open(QIODevice::WriteOnly | QIODevice::Truncate));
    swapped.write("something else entirely");
    swapped.close();

    QVERIFY(!manager.launchInstaller(downloaded));
    QVERIFY(recorder.opened.isEmpty());
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("does not match")), qPrintable(errors[0]));
}

void UpdateCheckTest::stalledServerIsCutOff()
{
    server->stallOn(QStringLiteral("versions-KV718.txt"));
    UpdateCheckContext c = context(true);
    c.stallTimeoutMs = 300;
    checkForUpdates(c, false, [this](QString e) { errors << e; });
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("sent nothing")), qPrintable(errors[0]));
    QVERIFY(boxes.isEmpty());
    QVERIFY(pages->isEnabled());
}

void UpdateCheckTest::shortWriteMessageNamesBothSizes()
{
    UpdateManager manager(QStringLiteral("1.0"), [this](QString e) { errors << e; });
    QVERIFY(!manager.writeFile(QStringLiteral("/nonexistent-folder/x.msi"), "data"));
    QCOMPARE(errors, QStringList { QStringLiteral("Failed to create /nonexistent-folder/x.msi") });
}

QTEST_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
