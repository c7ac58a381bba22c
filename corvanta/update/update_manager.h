// Fetches the signed versions file, the signed manifest and the installer
// package from the update server, decides whether the offered version is
// newer, and stages, verifies and opens the installer. Nothing the server
// sends is trusted before its signature is checked against the build's
// publisher key. It never shows anything: every failure goes to the caller's
// error handler as one complete message.
#pragma once

#include "http_fetch.h"
#include "update_manifest.h"
#include "update_settings.h"
#include "version.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class UpdateManager : public QObject {
    Q_OBJECT

public:
    using ErrorHandler = std::function<void(QString)>;

    UpdateManager(const QString& installedVersionText, ErrorHandler errorHandler,
        UpdateSettings settings = UpdateSettings::ofThisBuild());

    bool isNewerVersion(const QString& candidate);

    // The version the server offers; empty when it offers none or on failure.
    QString fetchOfferedVersion(const QString& baseUrl);
    // The manifest of this platform's package; refused unless it is signed and
    // names the offered version, which must be newer than the installed one.
    std::optional<UpdateManifest> fetchManifest(const QString& baseUrl, const QString& offered);
    // The body goes straight to `path`; the file is opened before anything is fetched.
    bool downloadFile(const QString& url, const QString& path, const FetchLimits& limits);
    bool downloadPackage(const QString& baseUrl, const UpdateManifest& manifest);
    bool launchInstaller(const UpdateManifest& manifest);

    bool removeFile(const QString& path);
    bool stageInstaller(const QString& downloadedPath);
    // The staged copy must be the manifest's bytes; fails closed.
    bool verifyStagedInstaller(const UpdateManifest& manifest);

    void setStallTimeout(int milliseconds) { stallTimeoutMs = milliseconds; }

    // A private per-user folder (mode 0700) that holds the installer copies, so
    // no other local user can swap a file between the check and the open.
    // Empty when it cannot be made private.
    static QString installerFolder();
    QString downloadedInstallerPath() const;
    QString launchInstallerPath() const;

    static const char* const versionsFileName;
    static QString signatureName(const QString& fileName) { return fileName + QStringLiteral(".sig"); }
    QString manifestName() const { return settings.packageName + QStringLiteral(".manifest"); }

private:
    // Fetches `name` and its detached signature; true only when the signature
    // is the publisher's.
    bool fetchSigned(const QString& baseUrl, const QString& name, qint64 maxBytes, QByteArray& body);
    bool verifySignature(const QByteArray& data, const QByteArray& signature) const;
    QString serverName(const QString& baseUrl) const;

    Version installedVersion;
    ErrorHandler errorHandler;
    UpdateSettings settings;
    int stallTimeoutMs = 30000;
};
