// Fetches the versions file and the installer package from the update server,
// decides whether the offered version is newer, and stages, verifies and opens
// the installer. It never shows anything: every failure goes to the caller's
// error handler as one complete message.
#pragma once

#include "version.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class UpdateManager : public QObject {
    Q_OBJECT

public:
    using ErrorHandler = std::function<void(QString)>;

    UpdateManager(const QString& installedVersionText, ErrorHandler errorHandler);

    bool isNewerVersion(const QString& candidate);
    QString fetchText(const QString& url);
    bool downloadFile(const QString& url, const QString& path);
    bool launchInstaller(const QString& downloadedPath);

    bool fetchBytes(const QUrl& url, QByteArray& body);
    bool writeFile(const QString& path, const QByteArray& data);
    bool removeFile(const QString& path);
    bool stageInstaller(const QString& downloadedPath);
    // The staged package must carry a detached signature (downloadedPath + ".sig")
    // made with the publisher's key; fails closed.
    bool verifyStagedInstaller(const QString& downloadedPath);

    // A transfer that makes no progress for this long is cancelled.
    void setStallTimeout(int milliseconds) { stallTimeoutMs = milliseconds; }
    // Ed25519 public key of the publisher (32 bytes); defaults to the build's key.
    void setPublicKey(const QByteArray& key) { publicKey = key; }

    // A private per-user folder (mode 0700) that holds the installer copies, so
    // no other local user can swap a file between the check and the open.
    // Empty when it cannot be made private.
    static QString installerFolder();
    static QString downloadedInstallerPath();
    static QString launchInstallerPath();
    static QString signaturePath(const QString& downloadedPath)
    {
        return downloadedPath + QStringLiteral(".sig");
    }

    static const char* const versionsFileName;
    static const char* const installerFileName;
    static const char* const signatureFileName;

private:
    Version installedVersion;
    ErrorHandler errorHandler;
    int stallTimeoutMs = 30000;
    QByteArray publicKey;
};
