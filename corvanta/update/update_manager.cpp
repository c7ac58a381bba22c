#include "update_manager.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTimer>

#include <sodium.h>

#include <sys/stat.h>
#include <unistd.h>

const char* const UpdateManager::versionsFileName = "versions-KV718.txt";
const char* const UpdateManager::installerFileName = "Corvanta.msi";
const char* const UpdateManager::signatureFileName = "Corvanta.msi.sig";

namespace {

QByteArray buildPublicKey()
{
    return QByteArray::fromHex(QByteArrayLiteral(CORVANTA_UPDATE_PUBLIC_KEY));
}

QString textUpToNul(const QByteArray& body)
{
    const int nul = body.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? body : body.left(nul)).trimmed();
}

// The folder must be ours and closed to everyone else; a folder that someone
// else could write into is refused rather than used.
bool makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

UpdateManager::UpdateManager(const QString& installedVersionText, ErrorHandler errorHandler)
    : installedVersion(installedVersionText)
    , errorHandler(std::move(errorHandler))
    , publicKey(buildPublicKey())
{
}

QString UpdateManager::installerFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    QDir().mkpath(base);
    const QString folder = QDir(base).absoluteFilePath(QStringLiteral("installer"));
    return makePrivateFolder(folder) ? folder : QString();
}

QString UpdateManager::downloadedInstallerPath()
{
    const QString folder = installerFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(installerFileName);
}

QString UpdateManager::launchInstallerPath()
{
    const QString folder = installerFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/installer.msi");
}

bool UpdateManager::isNewerVersion(const QString& candidate)
{
    const Version offered(candidate);
    if (!offered.isValid())
        return false;
    if (!installedVersion.isValid())
        return true;
    return installedVersion < offered;
}

bool UpdateManager::fetchBytes(const QUrl& url, QByteArray& body)
{
    auto* manager = new QNetworkAccessManager;
    QNetworkReply* reply = manager->get(QNetworkRequest(url));

    // The wait is bounded by progress, not by total time: a large download on
    // a slow line is fine as long as bytes keep arriving.
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    bool stalled = false;
    QObject::connect(&stallTimer, &QTimer::timeout, reply, [&] {
        stalled = true;
        reply->abort();
    });
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, &stallTimer, [&] { stallTimer.start(stallTimeoutMs); });
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, &stallTimer, [&] { stallTimer.start(stallTimeoutMs); });

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stallTimer.start(stallTimeoutMs);
    if (!reply->isFinished())
        loop.exec();
    stallTimer.stop();

    bool ok = false;
    if (stalled) {
        errorHandler(
            QStringLiteral("The update server sent nothing for %1 seconds, so the transfer of %2 was "
                           "cancelled. Check the network connection and try again.")
                .arg(stallTimeoutMs / 1000.0)
                .arg(url.toDisplayString()));
    } else if (reply->error() != QNetworkReply::NoError) {
        errorHandler(QStringLiteral("Error - %1 - %2")
                         .arg(static_cast<int>(reply->error()))
                         .arg(reply->errorString()));
    } else {
        body = reply->readAll();
        ok = true;
    }
    reply->deleteLater();
    manager->deleteLater();
    return ok;
}

QString UpdateManager::fetchText(const QString& url)
{
    QByteArray body;
    if (!fetchBytes(QUrl(url, QUrl::TolerantMode), body))
        return {};
    return textUpToNul(body);
}

bool UpdateManager::downloadFile(const QString& url, const QString& path)
{
    QByteArray body;
    if (!fetchBytes(QUrl(url, QUrl::TolerantMode), body))
        return false;
    return writeFile(path, body);
}

bool UpdateManager::writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorHandler(QStringLiteral("Failed to create ") + path);
        return false;
    }
    const qint64 written = file.write(data);
    if (written == -1) {
        errorHandler(QStringLiteral("Could not write to ") + path);
        file.close();
        return false;
    }
    if (written == data.size()) {
        file.close();
        return true;
    }
    errorHandler(QStringLiteral("Failed to write to ") + path + QStringLiteral(".\nCould only write ")
        + QString::number(written) + QStringLiteral(" of ") + QString::number(data.size())
        + QStringLiteral("bytes."));
    file.close();
    return false;
}

bool UpdateManager::removeFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (file.remove())
        return true;
    errorHandler(QStringLiteral("Could not delete ") + path + QStringLiteral(".\n") + file.errorString());
    return false;
}

bool UpdateManager::stageInstaller(const QString& downloadedPath)
{
    if (QFile::copy(downloadedPath, launchInstallerPath()))
        return true;
    errorHandler(QStringLiteral("Could not copy ") + downloadedPath + QStringLiteral("to tempory directory"));
    return false;
}

bool UpdateManager::verifyStagedInstaller(const QString& downloadedPath)
{
    if (sodium_init() < 0) {
        errorHandler(
            QStringLiteral("The installer cannot be verified: the cryptography library failed to start."));
        return false;
    }
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        errorHandler(
            QStringLiteral("The installer cannot be verified: this build has no publisher key. Download "
                           "the installer from the publisher's web site instead."));
        return false;
    }
    QFile signatureFile(signaturePath(downloadedPath));
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        errorHandler(QStringLiteral("The installer was not opened: its signature %1 is missing.")
                         .arg(signatureFile.fileName()));
        return false;
    }
    const QByteArray signature = signatureFile.readAll();
    if (signature.size() != crypto_sign_BYTES) {
        errorHandler(QStringLiteral("The installer was not opened: its signature is malformed."));
        return false;
    }
    QFile staged(launchInstallerPath());
    if (!staged.open(QIODevice::ReadOnly)) {
        errorHandler(QStringLiteral("The installer was not opened: %1 cannot be read (%2).")
                         .arg(staged.fileName(), staged.errorString()));
        return false;
    }
    const QByteArray package = staged.readAll();
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
            reinterpret_cast<const unsigned char*>(package.constData()),
            static_cast<unsigned long long>(package.size()),
            reinterpret_cast<const unsigned char*>(publicKey.constData()))
        != 0) {
        errorHandler(
            QStringLiteral("The installer was not opened: its signature does not match the publisher's "
                           "key. The download may have been damaged or tampered with."));
        return false;
    }
    return true;
}

bool UpdateManager::launchInstaller(const QString& downloadedPath)
{
    const QString launchPath = launchInstallerPath();
    if (launchPath.isEmpty()) {
        errorHandler(QStringLiteral("No private folder for the installer could be made."));
        return false;
    }
    if (!removeFile(launchPath))
        return false;
    if (!stageInstaller(downloadedPath))
        return false;
    // Read-only from here on, inside a folder only we can enter.
    QFile::setPermissions(launchPath, QFileDevice::ReadOwner);
    if (!verifyStagedInstaller(downloadedPath))
        return false;
    // A file URL, so the system hands the package to its installer.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(launchPath));
}
