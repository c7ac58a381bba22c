/*
 * Takes an update from the server to a started installer, each step resting on what the one before
 * it proved. The versions file and the manifest pass through fetchSigned, which checks a detached
 * signature over their exact bytes; the package is tied to the signed manifest by its size and
 * SHA-256 instead. The order is fetchOfferedVersion, fetchManifest, downloadPackage,
 * launchInstaller, because the last works on the file the download left in the private folder. A
 * method that detects a failure passes a message to the error handler and then returns empty or
 * false.
 */
#include "update_manager.h"

#include "installer_launch.h"
#include "versions_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <sodium.h>

const char* const UpdateManager::versionsFileName = "versions-KV718.txt";

namespace {

QUrl fileUrl(const QString& baseUrl, const QString& name)
{
    return QUrl(baseUrl + name, QUrl::TolerantMode);
}

} // namespace

UpdateManager::UpdateManager(
    const QString& installedVersionText, ErrorHandler errorHandler, UpdateSettings settings)
    : installedVersion(installedVersionText)
    , errorHandler(std::move(errorHandler))
    , settings(std::move(settings))
{
}

QString UpdateManager::installerFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    QDir().mkpath(base);
    const QString folder = QDir(base).absoluteFilePath(QStringLiteral("installer"));
    // An empty result travels through both path getters, so a folder that cannot be made private
    // stops the update before anything is written.
    return makePrivateFolder(folder) ? folder : QString();
}

QString UpdateManager::downloadedInstallerPath() const
{
    const QString folder = installerFolder();
    // Without the empty check the result would be "/" plus the package name, a path at the root of
    // the file system.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + settings.packageName;
}

QString UpdateManager::launchInstallerPath() const
{
    const QString folder = installerFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + settings.launchName();
}

bool UpdateManager::isNewerVersion(const QString& candidate)
{
    const Version offered(candidate);
    if (!offered.isValid())
        return false;
    if (!installedVersion.isValid())
        return true;
    // An equal version is not newer, so 1.5.2 is not offered to an installed 1.5.2.
    return installedVersion < offered;
}

QString UpdateManager::serverName(const QString& baseUrl) const
{
    return QUrl(baseUrl, QUrl::TolerantMode).host();
}

bool UpdateManager::verifySignature(const QByteArray& data, const QByteArray& signature) const
{
    // The order of the conditions matters: libsodium must be initialised first, and
    // crypto_sign_verify_detached takes no lengths for the signature or the key, so both sizes are
    // checked before it reads them. A build without a proper key therefore verifies nothing.
    return sodium_init() >= 0 && settings.hasPublisherKey() && signature.size() == crypto_sign_BYTES
        && crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long long>(data.size()),
               reinterpret_cast<const unsigned char*>(settings.publicKey.constData()))
        == 0;
}

bool UpdateManager::fetchSigned(
    const QString& baseUrl, const QString& name, qint64 maxBytes, QByteArray& body)
{
    // The buffer writes straight into the caller's array, so after a false return `body` may hold
    // unverified bytes and must not be used.
    QBuffer content(&body);
    content.open(QIODevice::WriteOnly);
    QString failure = httpFetch(fileUrl(baseUrl, name), content, { maxBytes, -1, stallTimeoutMs });
    if (!failure.isEmpty()) {
        errorHandler(failure);
        return false;
    }
    QByteArray signature;
    QBuffer signatureContent(&signature);
    signatureContent.open(QIODevice::WriteOnly);
    failure = httpFetch(
        fileUrl(baseUrl, signatureName(name)), signatureContent, { crypto_sign_BYTES, -1, stallTimeoutMs });
    if (!failure.isEmpty()) {
        errorHandler(tr("The update server %1 gave no signature for %2, so the file was not used.\n%3")
                         .arg(serverName(baseUrl), name, failure));
        return false;
    }
    // The check covers the raw bytes as received and comes before any parsing.
    if (!verifySignature(body, signature)) {
        errorHandler(tr("The update server %1 sent a file %2 that is not signed with the publisher's key, so "
                        "it was not used. The server may have been tampered with; tell its operator.")
                         .arg(serverName(baseUrl), name));
        return false;
    }
    return true;
}

QString UpdateManager::fetchOfferedVersion(const QString& baseUrl)
{
    const QString name = QLatin1String(versionsFileName);
    QByteArray file;
    if (!fetchSigned(baseUrl, name, VersionsFile::maxBytes, file))
        return {};
    bool empty = false;
    const QString offered = VersionsFile::offeredVersion(file, &empty);
    // An empty version with the flag set means the server offers nothing, which is no error;
    // without the flag the file held text that is not a version.
    if (offered.isEmpty() && !empty)
        errorHandler(tr("The update server %1 sent a versions file whose first field is not a version number "
                        "(digits and dots, with an optional rc part). Tell the server's operator.")
                         .arg(serverName(baseUrl)));
    return offered;
}

std::optional<UpdateManifest> UpdateManager::fetchManifest(const QString& baseUrl, const QString& offered)
{
    QByteArray text;
    if (!fetchSigned(baseUrl, manifestName(), UpdateManifest::maxBytes, text))
        return std::nullopt;
    const std::optional<UpdateManifest> manifest = UpdateManifest::parse(text);
    // A manifest for another package can carry a valid signature too, so its name must match the
    // package this build installs.
    if (!manifest || manifest->package != settings.packageName) {
        errorHandler(tr("The update server %1 sent a manifest %2 that does not describe the package %3, so "
                        "nothing was installed. Tell the server's operator.")
                         .arg(serverName(baseUrl), manifestName(), settings.packageName));
        return std::nullopt;
    }
    // An old manifest keeps its valid signature, so the signature alone does not stop a downgrade.
    // With 1.6.0 installed, a signed manifest for 1.5.2 is refused here.
    if (!isNewerVersion(manifest->version)) {
        errorHandler(tr("The update server %1 offers a package of version %2, which is not newer than the "
                        "installed version %3, so it was refused. Tell the server's operator.")
                         .arg(serverName(baseUrl), manifest->version, installedVersion.parts().join('.')));
        return std::nullopt;
    }
    // The two files are signed separately and may be out of step. The texts are compared exactly,
    // so the package must be the very version the caller passed in: "2.0" and "2.0.0" do not
    // match.
    if (manifest->version != offered) {
        errorHandler(tr("The update server %1 offers version %2, but its package is version %3, so nothing "
                        "was installed. Try again later; the server may be in the middle of an update.")
                         .arg(serverName(baseUrl), offered, manifest->version));
        return std::nullopt;
    }
    return manifest;
}

bool UpdateManager::downloadFile(const QString& url, const QString& path, const FetchLimits& limits)
{
    QFile file(path);
    // Truncating discards what an earlier or interrupted download left under this path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorHandler(tr("Failed to create ") + path);
        return false;
    }
    // A failed fetch can leave a partial file behind. It cannot be launched as it is, because the
    // staged copy has to match the manifest's size and digest.
    const QString failure = httpFetch(QUrl(url, QUrl::TolerantMode), file, limits);
    if (failure.isEmpty())
        return true;
    errorHandler(failure);
    return false;
}

bool UpdateManager::downloadPackage(const QString& baseUrl, const UpdateManifest& manifest)
{
    const QString path = downloadedInstallerPath();
    if (path.isEmpty()) {
        errorHandler(tr("No private folder for the installer could be made in the user's cache folder."));
        return false;
    }
    // The manifest's size goes along with the general cap, so the fetch knows the length the
    // signed manifest promises.
    return downloadFile(baseUrl + settings.packageName, path,
        { UpdateManifest::maxPackageBytes, manifest.size, stallTimeoutMs });
}

bool UpdateManager::removeFile(const QString& path)
{
    QFile file(path);
    // A missing file counts as success, since callers only need the path to be free.
    if (!file.exists())
        return true;
    if (file.remove())
        return true;
    // An installer staged earlier was made read-only, which on Windows also
    // keeps it from being deleted.
    if (file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.remove())
        return true;
    errorHandler(tr("Could not delete ") + path + QStringLiteral(".\n") + file.errorString());
    return false;
}

bool UpdateManager::stageInstaller(const QString& downloadedPath)
{
    // QFile::copy does not overwrite an existing file, so launchInstaller has to remove the
    // earlier copy first.
    if (QFile::copy(downloadedPath, launchInstallerPath()))
        return true;
    errorHandler(tr("Could not copy ") + downloadedPath + tr(" to the temporary folder"));
    return false;
}

bool UpdateManager::verifyStagedInstaller(const UpdateManifest& manifest)
{
    // Reads the staged copy rather than the download, because the staged copy is the file that
    // gets opened.
    QFile staged(launchInstallerPath());
    if (!staged.open(QIODevice::ReadOnly)) {
        errorHandler(tr("The installer was not opened: %1 cannot be read (%2).")
                         .arg(staged.fileName(), staged.errorString()));
        return false;
    }
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // The size is compared first, which spares hashing a file of the wrong length. addData returns
    // false on a read error, so an unreadable file fails as a wrong one does.
    if (staged.size() != manifest.size || !digest.addData(&staged) || digest.result() != manifest.sha256) {
        errorHandler(tr("The installer was not opened: it is not the package its signed manifest describes. "
                        "The download may have been damaged or tampered with; try again."));
        return false;
    }
    return true;
}

// The steps must keep this order: free the path, copy, make the copy read-only, verify it, start
// it. Verifying before the copy or before the permission change would leave a gap in which the
// checked bytes could still change.
bool UpdateManager::launchInstaller(const UpdateManifest& manifest)
{
    const QString launchPath = launchInstallerPath();
    if (launchPath.isEmpty()) {
        errorHandler(tr("No private folder for the installer could be made."));
        return false;
    }
    if (!removeFile(launchPath))
        return false;
    if (!stageInstaller(downloadedInstallerPath()))
        return false;
    // Read-only from here on, inside a folder only we can enter.
    QFile::setPermissions(launchPath, QFileDevice::ReadOwner);
    if (!verifyStagedInstaller(manifest))
        return false;
    // startInstaller is given no error handler, so this is the one failure here that reaches the
    // caller without a message.
    return startInstaller(launchPath);
}
