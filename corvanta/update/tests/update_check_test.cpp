/*
 * Runs complete update checks against a test HTTP server and judges them by what they leave
 * behind. A test loads the server with signed or deliberately wrong files, calls check(), and then
 * compares the message boxes, error strings, requested file names and the file URL handed to the
 * desktop. init() builds a new server and resets the recorded results before each test or data
 * row, so a test changes the settings or the server after init() and before the check. The signing
 * key in publisher stays the same throughout, and init() makes the settings trust it. Two tests
 * drive UpdateManager directly, because they need to step in between or apart from the stages of a
 * full check.
 */
#include "http_test_server.h"
#include "release_signer.h"
#include "update_check.h"
#include "update_manager.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtTest>

#include <functional>
#include <vector>

// Receives what the program hands to the system for opening.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Read at the moment of the open call, so a test can compare what the system would have
    // received even if the file changes afterwards. Stays as it was if the file cannot be read.
    QByteArray openedBytes;
public slots:
    // QDesktopServices calls this by its name, so it has to remain a slot called "open" that takes
    // one QUrl.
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

public:
    // What a hostile or broken server does to an otherwise good release, and
    // what the user must see of it.
    struct Hostile {
        const char* name;
        // Runs inside the test, after init(). It receives the test object as an argument because
        // the table is built by a static function, which has no server to work on.
        std::function<void(UpdateCheckTest&)> serve;
        QString error; // a part of the one message the handler receives
        // When false, the refusal must come before the question, and the test also checks that the
        // package was not requested.
        bool asks; // the question "New Version Available" was shown
        bool launchFails; // the "Failed to launch" box follows
    };
    // Builds the whole table anew on each call. The data function uses the names and the test
    // picks its row by index, so the order must be the same in both calls.
    static std::vector<Hostile> hostileAnswers();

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
    void followsARedirectWithinTheSameServer();
    void launchesAReleaseMadeByTheSigningTool();
    void signingToolRefusesWhatTheProgramRefuses_data();
    void signingToolRefusesWhatTheProgramRefuses();
    void refusesHostileAnswers_data();
    void refusesHostileAnswers();
    void fileSwappedOnDiskBeforeLaunchIsRefused();
    void stalledServerIsCutOff();
    void unwritableDownloadFetchesNothing();
    void asksNothingWhenTheBuildCannotUpdate_data();
    void asksNothingWhenTheBuildCannotUpdate();

private:
    UpdateCheckContext context(bool answerYes);
    void serveRelease(const QByteArray& package, const QString& version = QStringLiteral("1.6.0"));
    void serveSigned(const QString& name, const QByteArray& body);
    void check(bool answerYes, bool userRequested = true);

    // Valid between init() and cleanup() only. Qt Test runs a _data function before init(), so
    // data functions must not touch it.
    HttpTestServer* server = nullptr;
    QTabWidget* pages = nullptr;
    OpenRecorder recorder;
    QList<MessageBoxCall> boxes;
    QStringList errors;
    bool exited = false;
    // One signer for the whole run; the settings of each test carry its public key, so what it
    // signs is accepted unless a test replaces that key.
    ReleaseSigner publisher;
    UpdateSettings settings;
    QString versionsName = QString::fromLatin1(UpdateManager::versionsFileName);
    QString manifestName;
};

void UpdateCheckTest::initTestCase()
{
    // Switches the per-user locations of QStandardPaths to test directories, so it has to come
    // before a test asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
    // Diverts file URLs to the recorder. Without this, the tests that reach the launch would hand
    // their made-up installer to the desktop.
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
    // Starts again from the build's values because some tests alter the settings. The updater is
    // then switched on and given the test key, whatever the build itself has configured.
    settings = UpdateSettings::ofThisBuild();
    settings.enabled = true;
    settings.publicKey = publisher.publicKey();
    // Depends on the package name, so it is set after the settings are loaded.
    manifestName = settings.packageName + QStringLiteral(".manifest");
}

void UpdateCheckTest::cleanup()
{
    delete server;
    delete pages;
}

// Copies the settings as they are now, so a test that changes them must do so before calling
// check() or context(). The installed version is 1.5.2, which makes the 1.6.0 of serveRelease() an
// update.
UpdateCheckContext UpdateCheckTest::context(bool answerYes)
{
    UpdateCheckContext c;
    c.pages = pages;
    c.updateUrl = server->baseUrl();
    c.installedVersion = QStringLiteral("1.5.2");
    // A failed QVERIFY2 returns from this lambda only: the test is marked as failed, but the box
    // is not recorded and no answer is written. The answer pointer may be null, for a box that
    // asks nothing.
    c.showMessageBox = [this, answerYes](const QString& title, const QString& text, bool okOnly, bool* yes) {
        QVERIFY2(!pages->isEnabled(), "pages must stay disabled while a check runs");
        boxes << MessageBoxCall { title, text, okOnly };
        if (yes)
            *yes = answerYes;
    };
    c.exitAfterLaunch = [this] { exited = true; };
    c.settings = settings;
    // Long enough that ordinary tests do not meet the limit; stalledServerIsCutOff() lowers it to
    // 300 ms.
    c.stallTimeoutMs = 30000;
    return c;
}

// The tests read the results straight after this returns, so they rely on checkForUpdates() having
// finished by then.
void UpdateCheckTest::check(bool answerYes, bool userRequested)
{
    checkForUpdates(context(answerYes), userRequested, [this](QString e) { errors << e; });
}

// The signature covers the exact bytes of the body and is served under the same name with ".sig"
// added. Replacing the body later with setBody() or setAnswer() leaves the old signature in place,
// which several hostile rows use.
void UpdateCheckTest::serveSigned(const QString& name, const QByteArray& body)
{
    server->setBody(name, body);
    server->setBody(name + QStringLiteral(".sig"), publisher.sign(body));
}

void UpdateCheckTest::serveRelease(const QByteArray& package, const QString& version)
{
    // The newline is part of the signed bytes, so a test that supplies its own signature for this
    // file must sign "1.6.0\n" and not "1.6.0".
    serveSigned(versionsName, version.toUtf8() + '\n');
    serveSigned(manifestName, publisher.manifest(settings.packageName, version, package));
    server->setBody(settings.packageName, package);
}

void UpdateCheckTest::offersNewerVersionAndDownloadsNothingOnNo()
{
    // No manifest or package is served here, so going on after the answer No would show up both as
    // an extra request and as an error.
    serveSigned(versionsName, "1.6.0");
    check(false);

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("New Version Available"));
    QCOMPARE(boxes[0].text, QStringLiteral("Current version: 1.5.2\nNew version: 1.6.0"));
    QVERIFY(!boxes[0].okOnly);
    // An exact list: the versions file, then its signature, and nothing after them.
    QCOMPARE(server->requested, (QStringList { versionsName, versionsName + ".sig" }));
    QVERIFY(errors.isEmpty());
    QVERIFY(pages->isEnabled());
}

void UpdateCheckTest::readsOnlyTheFirstFieldOfTheVersionsFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("offered");
    QTest::newRow("extra fields") << QByteArray("1.7.1,2026-01-01,notes") << "1.7.1";
    QTest::newRow("blank lines around") << QByteArray("\n\n  1.7.1\r\n\n") << "1.7.1";
    // The length is given because a QByteArray made from a plain literal would stop at the NUL: 5
    // bytes of version, 1 NUL and 7 bytes of text make 13.
    QTest::newRow("text after a NUL byte") << QByteArray("1.7.1\0garbage", 13) << "1.7.1";
    QTest::newRow("release candidate") << QByteArray("1.6.0rc2") << "1.6.0rc2";
}

void UpdateCheckTest::readsOnlyTheFirstFieldOfTheVersionsFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, offered);
    serveSigned(versionsName, file);
    // Answering No ends the check at the question, whose text is all this test needs.
    check(false);
    QCOMPARE(boxes.size(), 1);
    // endsWith proves that neither the other fields nor stray white space follow the version.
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
    serveSigned(versionsName, "1.5.2");
    // The answer would be Yes, but a box with only an OK button leaves nothing to agree to, so no
    // error or download may follow.
    check(true, userRequested);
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

// The server is left empty and the check runs as at start-up. A failure is still reported then,
// unlike the "no newer version" notice, and just once although the signature is missing too.
void UpdateCheckTest::missingVersionsFileReportsOnce()
{
    check(true, false);
    QCOMPARE(errors.size(), 1);
    // 203 is Qt's QNetworkReply::ContentNotFoundError, the error for HTTP status 404.
    QVERIFY2(errors[0].startsWith(QStringLiteral("Error - 203 - ")), qPrintable(errors[0]));
    QVERIFY(boxes.isEmpty());
    QVERIFY(pages->isEnabled());
}

void UpdateCheckTest::launchesASignedInstaller()
{
    // 18 bytes of text and 100000 of filler, 100018 in all, so that the package is far larger than
    // the small signed files.
    const QByteArray package = QByteArray("installer package ") + QByteArray(100000, 'p');
    serveRelease(package);

    check(true);

    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY(server->requested.contains(settings.packageName));
    QCOMPARE(recorder.opened.size(), 1);
    // Made only to ask for the expected path, which is why it needs neither a version nor an error
    // handler.
    const UpdateManager manager(QString(), nullptr, settings);
    QCOMPARE(recorder.opened[0], QUrl::fromLocalFile(manager.launchInstallerPath()));
    QVERIFY(
        recorder.opened[0].toLocalFile().endsWith(QStringLiteral("/installer.") + settings.packageSuffix()));
    QCOMPARE(recorder.openedBytes, package);
    QVERIFY(exited);
    // On Windows the folder's privacy is its access list, inherited from the
    // user's own application data folder.
    if (QSysInfo::kernelType() != QLatin1String("winnt")) {
        const QFileInfo folder(UpdateManager::installerFolder());
        // Masks out all but the group and other bits; the result must be empty, so that only the
        // owner can list, read or replace files in the folder.
        QCOMPARE(folder.permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther),
            QFile::Permissions());
    }
}

void UpdateCheckTest::followsARedirectWithinTheSameServer()
{
    // A plain-HTTP server (a test or an intranet mirror) may move its own files.
    serveSigned(QStringLiteral("moved/versions.txt"), "1.6.0");
    // Only the versions file moves. Its signature is still looked up beside the original name, so
    // it must be served there, over the same bytes as the moved file.
    server->setBody(versionsName + ".sig", publisher.sign("1.6.0"));
    // The target is a path without a host, so it stays on the same server; the hostile rows cover
    // a redirect that names another host.
    server->setAnswer(versionsName, { 302, QByteArray(), "/moved/versions.txt", -1, "Found" });
    check(false);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].text.endsWith(QStringLiteral("New version: 1.6.0")));
}

// Returns what the tool prints to standard output. QVERIFY cannot be used in a function that
// returns a value, so a tool that fails to start or runs over 60 seconds aborts the whole test
// program.
static QByteArray runSigningTool(const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral(UPDATE_SIGN_TOOL), arguments);
    if (!tool.waitForFinished(60000))
        qFatal("the signing tool did not finish");
    if (exitCode)
        *exitCode = tool.exitCode();
    return tool.readAllStandardOutput();
}

void UpdateCheckTest::launchesAReleaseMadeByTheSigningTool()
{
    if (QStringLiteral(UPDATE_SIGN_TOOL).isEmpty())
        QSKIP("The publisher's signing tool is built for Linux only.");
    QTemporaryDir release;
    const QString key = release.filePath(QStringLiteral("publisher.key"));
    // keygen writes the private key to the file and prints the public key in hex. From here on the
    // settings trust this key and not the one of publisher, so check() succeeds only with files
    // the tool signed.
    settings.publicKey = QByteArray::fromHex(runSigningTool({ "keygen", key }).trimmed());
    // 64 hex digits give 32 bytes; a failed keygen that printed nothing would be caught here as
    // size 0.
    QCOMPARE(settings.publicKey.size(), 32);
    // Nothing beyond reading and writing by the owner may be set. Qt reports the current user's
    // rights separately from the owner's, so both pairs are masked out.
    QCOMPARE(QFile::permissions(key)
            & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
        QFile::Permissions());
    QCOMPARE(runSigningTool({ "public-key", key }).trimmed(), settings.publicKey.toHex());

    const QByteArray package = QByteArray("a real installer ") + QByteArray(70000, 'r');
    QFile packageFile(release.filePath(settings.packageName));
    QVERIFY(packageFile.open(QIODevice::WriteOnly));
    packageFile.write(package);
    // Closing writes out the buffered bytes, so the tool signs the complete package.
    packageFile.close();
    int exitCode = -1;
    runSigningTool({ "publish", key, "1.6.0", packageFile.fileName() }, &exitCode);
    QCOMPARE(exitCode, 0);

    // Serves everything in the folder, the private key included, so the last check of this test
    // can show that the program does not ask for it.
    for (const QString& name : QDir(release.path()).entryList(QDir::Files)) {
        QFile file(release.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        server->setBody(name, file.readAll());
    }
    check(true);

    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QCOMPARE(boxes.first().text, QStringLiteral("Current version: 1.5.2\nNew version: 1.6.0"));
    QCOMPARE(recorder.openedBytes, package);
    QVERIFY(!server->requested.contains(QStringLiteral("publisher.key")));
}

void UpdateCheckTest::signingToolRefusesWhatTheProgramRefuses_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("packageName");
    QTest::newRow("text for a version") << "1.6 beta"
                                        << "corvanta_amd64.deb";
    QTest::newRow("version too long") << "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15"
                                      << "corvanta_amd64.deb";
    // 7770 and 2777771 each fit a 32-bit int; only when joined, as 77702777771, do the digits pass
    // its limit of 2147483647.
    QTest::newRow("rc digits beyond an int") << "1.7770rc2777771"
                                             << "corvanta_amd64.deb";
    QTest::newRow("blank in the package name") << "1.6.0"
                                               << "corvanta amd64.deb";
}

void UpdateCheckTest::signingToolRefusesWhatTheProgramRefuses()
{
    if (QStringLiteral(UPDATE_SIGN_TOOL).isEmpty())
        QSKIP("The publisher's signing tool is built for Linux only.");
    QFETCH(QString, version);
    QFETCH(QString, packageName);
    QTemporaryDir release;
    const QString key = release.filePath(QStringLiteral("publisher.key"));
    runSigningTool({ "keygen", key });
    QFile package(release.filePath(packageName));
    QVERIFY(package.open(QIODevice::WriteOnly));
    package.write("installer");
    package.close();
    int exitCode = -1;
    runSigningTool({ "publish", key, version, package.fileName() }, &exitCode);
    // Starts at -1 and must become exactly 1, so a tool that wrongly succeeds with 0 is told apart
    // from one that refuses.
    QCOMPARE(exitCode, 1);
    // A refused publish must leave no versions file, manifest or signature behind that could be
    // uploaded by mistake.
    QCOMPARE(QDir(release.path()).entryList(QDir::Files).size(), 2); // the key and the package only
}

std::vector<UpdateCheckTest::Hostile> UpdateCheckTest::hostileAnswers()
{
    const QByteArray package = "genuine installer package";
    const auto release = [package](UpdateCheckTest& t) { t.serveRelease(package); };
    const auto versionsAnswer
        = [](UpdateCheckTest& t, HttpAnswer answer) { t.server->setAnswer(t.versionsName, answer); };
    // Signs correctly but with a key the settings do not trust. The rows capture it, the package
    // and the helpers by value, because they are called after this function has returned.
    ReleaseSigner stranger;
    return {
        { "301 whose body names a version",
            [=](UpdateCheckTest& t) {
                // No target is given, so there is nothing to follow. The body looks like a newer
                // version, and the test checks that 9.9.9 appears in no box.
                versionsAnswer(t, { 301, "9.9.9,moved", {}, -1, "Moved Permanently" });
            },
            "HTTP status 301", false, false },
        { "redirect to plain HTTP on another host",
            [=](UpdateCheckTest& t) {
                release(t);
                // The port is that of the test server itself, so the target is reachable and the
                // refusal must come from the address, not from a failed connection.
                versionsAnswer(t,
                    { 301, {}, QStringLiteral("http://localhost:%1/elsewhere").arg(t.server->port()).toUtf8(),
                        -1, "Moved Permanently" });
            },
            "which is not HTTPS", false, false },
        { "redirect loop",
            [=](UpdateCheckTest& t) {
                // Redirects the file to itself, so following it would go on without end.
                versionsAnswer(t, { 302, {}, "/" + t.versionsName.toUtf8(), -1, "Found" });
            },
            "instead of the file", false, false },
        { "404", [](UpdateCheckTest&) {}, "Error - 203 - ", false, false },
        { "500",
            [=](UpdateCheckTest& t) {
                // The body alone would pass for a newer version; the status has to decide.
                versionsAnswer(t, { 500, "1.6.0", {}, -1, "Internal Server Error" });
            },
            "HTTP status 500", false, false },
        { "markup in the reason phrase",
            [=](UpdateCheckTest& t) {
                // Markup stands in both the reason phrase and the body; the test checks that no
                // '<' reaches an error or a box.
                versionsAnswer(t, { 403, "<b>1.6.0</b>", {}, -1, "<a href=\"http://x.example\">Renew</a>" });
            },
            "HTTP status 403", false, false },
        { "oversize versions file",
            [](UpdateCheckTest& t) { t.serveSigned(t.versionsName, "1.6.0," + QByteArray(5000, 'x')); },
            "announced 5006 bytes", false, false },
        { "oversize versions file without a length",
            [](UpdateCheckTest& t) {
                // 6 bytes and 5000 of filler make 5006, above the limit of 4096. The row before
                // announces that length and is refused by it; here none is announced, so the bytes
                // must be counted as they arrive.
                const QByteArray file = "1.6.0," + QByteArray(5000, 'x');
                t.serveSigned(t.versionsName, file);
                t.server->setAnswer(t.versionsName, { 200, file, {}, HttpAnswer::noLength });
            },
            "sent more than 4096 bytes", false, false },
        { "versions file longer than announced",
            [](UpdateCheckTest& t) {
                t.serveSigned(t.versionsName, "1.6.0");
                // With only 3 bytes announced the file reads as "1.6", which would itself count as
                // newer than 1.5.2. The signature over "1.6.0" no longer fits, and that stops it.
                t.server->setAnswer(t.versionsName, { 200, "1.6.0", {}, 3 });
            },
            "not signed with the publisher's key", false, false },
        { "text where the version belongs",
            [](UpdateCheckTest& t) {
                // The signature is good and 99.0 alone would be a version, but the line break does
                // not end the first field, so the text as a whole is refused.
                t.serveSigned(t.versionsName, "99.0\nYour licence expired. Call <b>0800 123</b>");
            },
            "is not a version number", false, false },
        { "version text too long",
            [](UpdateCheckTest& t) { t.serveSigned(t.versionsName, "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15"); },
            "is not a version number", false, false },
        { "unsigned versions file",
            [=](UpdateCheckTest& t) {
                release(t);
                t.server->remove(t.versionsName + ".sig");
            },
            "gave no signature", false, false },
        { "malformed versions signature",
            [=](UpdateCheckTest& t) {
                release(t);
                t.server->setBody(t.versionsName + ".sig", "not a signature");
            },
            "not signed with the publisher's key", false, false },
        { "versions file signed by another key",
            [=](UpdateCheckTest& t) {
                release(t);
                // Signs exactly the bytes serveRelease() serves, newline included, so the key is
                // the only thing wrong.
                t.server->setBody(t.versionsName + ".sig", stranger.sign("1.6.0\n"));
            },
            "not signed with the publisher's key", false, false },
        { "signed older package",
            [=](UpdateCheckTest& t) {
                release(t);
                // The versions file still offers 1.6.0, so the question is asked. The manifest is
                // genuinely signed but older than the installed 1.5.2, and a good signature must
                // not be enough for a downgrade.
                t.serveSigned(t.manifestName, t.publisher.manifest(t.settings.packageName, "1.4.0", package));
            },
            "not newer than the installed version 1.5.2", true, false },
        { "manifest of another version",
            [=](UpdateCheckTest& t) {
                release(t);
                // Newer than the installed version, yet not the 1.6.0 the user agreed to.
                t.serveSigned(t.manifestName, t.publisher.manifest(t.settings.packageName, "1.7.0", package));
            },
            "but its package is version 1.7.0", true, false },
        { "manifest of another platform's package",
            [=](UpdateCheckTest& t) {
                release(t);
                t.serveSigned(t.manifestName, t.publisher.manifest("Other.pkg", "1.6.0", package));
            },
            "does not describe the package", true, false },
        { "manifest claiming 600 MiB",
            [=](UpdateCheckTest& t) {
                release(t);
                QByteArray manifest = t.publisher.manifest(t.settings.packageName, "1.6.0", package);
                // 600 * 1024 * 1024 is 629145600. The size is changed before signing, so the
                // signature holds and the manifest is refused for its content.
                manifest.replace("size=" + QByteArray::number(package.size()), "size=629145600");
                t.serveSigned(t.manifestName, manifest);
            },
            "does not describe the package", true, false },
        { "unsigned manifest",
            [=](UpdateCheckTest& t) {
                release(t);
                t.server->remove(t.manifestName + ".sig");
            },
            "gave no signature", true, false },
        { "manifest signed by another key",
            [=](UpdateCheckTest& t) {
                release(t);
                t.server->setBody(t.manifestName + ".sig",
                    stranger.sign(t.publisher.manifest(t.settings.packageName, "1.6.0", package)));
            },
            "not signed with the publisher's key", true, false },
        { "package swapped for one of the same length",
            [=](UpdateCheckTest& t) {
                release(t);
                // Keeps the length of 25 bytes, so the download passes and only the comparison of
                // content before launch can notice. This is the one row that ends with the launch
                // failure box.
                t.server->setBody(t.settings.packageName, QByteArray(package.size(), 'X'));
            },
            "not the package its signed manifest describes", true, true },
        { "package longer than its manifest",
            [=](UpdateCheckTest& t) {
                release(t);
                // 25 bytes and 8 more give the 33 in the message; the manifest's size is what the
                // announced length is held against.
                t.server->setBody(t.settings.packageName, package + "and more");
            },
            "announced 33 bytes", true, false },
        { "package cut short",
            [=](UpdateCheckTest& t) {
                release(t);
                // Sends 10 bytes although the full 25 are announced.
                t.server->setAnswer(t.settings.packageName, { 200, package.left(10), {}, package.size() });
            },
            "", true, false },
        { "package announced short",
            [=](UpdateCheckTest& t) {
                release(t);
                // The body is complete, but the announced 10 bytes contradict the 25 in the
                // manifest.
                t.server->setAnswer(t.settings.packageName, { 200, package, {}, 10 });
            },
            "announced 10 bytes", true, false },
        { "package missing",
            [=](UpdateCheckTest& t) {
                release(t);
                t.server->remove(t.settings.packageName);
            },
            "HTTP status 404", true, false },
    };
}

void UpdateCheckTest::refusesHostileAnswers_data()
{
    // The column holds just an index, because a struct with a std::function is not a type
    // registered for test data.
    QTest::addColumn<int>("row");
    const std::vector<Hostile> rows = hostileAnswers();
    for (std::size_t i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << static_cast<int>(i);
}

void UpdateCheckTest::refusesHostileAnswers()
{
    QFETCH(int, row);
    const Hostile hostile = hostileAnswers().at(static_cast<std::size_t>(row));
    hostile.serve(*this);

    // Answers Yes to whatever is asked, so a refusal is the program's own and not the user's.
    check(true);

    QVERIFY(recorder.opened.isEmpty());
    QVERIFY(!exited);
    QVERIFY(pages->isEnabled());
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(hostile.error), qPrintable(errors[0]));
    QStringList titles;
    for (const MessageBoxCall& box : boxes) {
        titles << box.title;
        QVERIFY2(
            !box.text.contains('<') && !box.text.contains(QStringLiteral("9.9.9")), qPrintable(box.text));
    }
    QVERIFY2(!errors[0].contains('<'), qPrintable(errors[0]));
    // The titles are compared as a whole, so an additional box or a different order fails as well.
    QStringList expected;
    if (hostile.asks)
        expected << QStringLiteral("New Version Available");
    if (hostile.launchFails)
        expected << QStringLiteral("Update Manager Error");
    QCOMPARE(titles, expected);
    if (hostile.launchFails)
        QCOMPARE(boxes.last().text, QStringLiteral("Failed to launch .") + settings.packageSuffix());
    if (!hostile.asks)
        QVERIFY(!server->requested.contains(settings.packageName));
}

void UpdateCheckTest::fileSwappedOnDiskBeforeLaunchIsRefused()
{
    const QByteArray package = QByteArray("genuine installer");
    serveRelease(package);
    // Used directly because check() runs from download to launch without a pause in which the file
    // could be swapped.
    UpdateManager manager(
        QStringLiteral("1.5.2"), [this](QString e) { errors << e; }, settings);
    const std::optional<UpdateManifest> manifest = manager.fetchManifest(server->baseUrl(), "1.6.0");
    QVERIFY(manifest);
    QVERIFY(manager.downloadPackage(server->baseUrl(), *manifest));

    QFile swapped(manager.downloadedInstallerPath());
    QVERIFY(swapped.open(QIODevice::WriteOnly | QIODevice::Truncate));
    swapped.write("something else entirely");
    // Closed before the launch so that the new content is really on disk.
    swapped.close();

    // The same manifest that accepted the download must reject the file now, which holds only if
    // its content is examined again at launch.
    QVERIFY(!manager.launchInstaller(*manifest));
    QVERIFY(recorder.opened.isEmpty());
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("not the package its signed manifest describes")),
        qPrintable(errors[0]));
}

void UpdateCheckTest::stalledServerIsCutOff()
{
    server->stallOn(versionsName);
    UpdateCheckContext c = context(true);
    // context() has set 30 seconds, so the shorter limit is assigned afterwards.
    c.stallTimeoutMs = 300;
    checkForUpdates(c, false, [this](QString e) { errors << e; });
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("sent nothing")), qPrintable(errors[0]));
    QVERIFY(boxes.isEmpty());
    QVERIFY(pages->isEnabled());
}

void UpdateCheckTest::unwritableDownloadFetchesNothing()
{
    // The package is available on purpose: a fetch made before opening the target file would
    // succeed and show in the list of requests.
    serveRelease("package");
    UpdateManager manager(
        QStringLiteral("1.0"), [this](QString e) { errors << e; }, settings);
    QVERIFY(!manager.downloadFile(server->baseUrl() + settings.packageName,
        QStringLiteral("/nonexistent-folder/x.msi"), { 100, -1, 30000 }));
    QCOMPARE(errors, QStringList { QStringLiteral("Failed to create /nonexistent-folder/x.msi") });
    QVERIFY2(server->requested.isEmpty(), "the file is opened before anything is fetched");
}

void UpdateCheckTest::asksNothingWhenTheBuildCannotUpdate_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("userRequested");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("error");

    const QByteArray key = ReleaseSigner().publicKey();
    QTest::newRow("updater off, from the menu")
        << false << key << true << "Updates From the Package Manager" << QString();
    QTest::newRow("updater off, at start-up") << false << key << false << QString() << QString();
    QTest::newRow("no publisher key, from the menu")
        << true << QByteArray() << true << QString() << "Updates are not configured";
    QTest::newRow("no publisher key, at start-up") << true << QByteArray() << false << QString() << QString();
    // 31 of the 32 bytes: a key of the wrong length is treated like a missing one.
    QTest::newRow("key of the wrong length, from the menu")
        << true << key.left(31) << true << QString() << "Updates are not configured";
}

void UpdateCheckTest::asksNothingWhenTheBuildCannotUpdate()
{
    QFETCH(bool, enabled);
    QFETCH(QByteArray, key);
    QFETCH(bool, userRequested);
    QFETCH(QString, boxTitle);
    QFETCH(QString, error);
    // A complete valid release is on offer, so it is the settings alone that keep the check from
    // starting.
    serveRelease("package");
    // Replaces what init() set, before check() copies the settings into its context.
    settings.enabled = enabled;
    settings.publicKey = key;

    check(true, userRequested);

    // Not even the versions file may be requested.
    QCOMPARE(server->requested, QStringList());
    QCOMPARE(boxes.size(), boxTitle.isEmpty() ? 0 : 1);
    if (!boxTitle.isEmpty()) {
        QCOMPARE(boxes[0].title, boxTitle);
        QVERIFY2(boxes[0].text.contains(QStringLiteral("package manager")), qPrintable(boxes[0].text));
    }
    QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QVERIFY2(errors[0].contains(error), qPrintable(errors[0]));
    QVERIFY(pages->isEnabled());
}

// Creates the application object that QTabWidget needs, along with the event loop support for the
// network code.
QTEST_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
