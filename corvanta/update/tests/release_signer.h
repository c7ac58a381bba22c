// The publisher's side of an update, for tests: a fresh Ed25519 key pair,
// detached signatures and package manifests made with it.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <sodium.h>

// Each instance has its own key pair, so a second signer can supply signatures that do not match
// the first one's publicKey().
class ReleaseSigner {
public:
    ReleaseSigner()
    {
        // A repeated sodium_init() returns 1, so only a negative result is a failure and several
        // signers can live in one process.
        if (sodium_init() < 0)
            qFatal("libsodium failed to start");
        crypto_sign_keypair(publicBytes, secretBytes);
    }

    QByteArray publicKey() const
    {
        return QByteArray(reinterpret_cast<const char*>(publicBytes), sizeof publicBytes);
    }

    QByteArray sign(const QByteArray& data) const
    {
        // libsodium writes crypto_sign_BYTES through the raw pointer, so the buffer must have its
        // full size beforehand.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
            reinterpret_cast<const unsigned char*>(data.constData()),
            static_cast<unsigned long long>(data.size()), secretBytes);
        return signature;
    }

    // Size and hash are taken as given, so a test can state values that fit no package. A size of
    // 3 becomes the line size=3; the raw hash is written as lowercase hex.
    static QByteArray manifest(
        const QString& packageName, const QString& version, qint64 size, const QByteArray& sha256)
    {
        return "package=" + packageName.toUtf8() + "\nversion=" + version.toUtf8()
            + "\nsize=" + QByteArray::number(size) + "\nsha256=" + sha256.toHex() + '\n';
    }

    // Derives both values from the package bytes, so the manifest matches them.
    static QByteArray manifest(const QString& packageName, const QString& version, const QByteArray& package)
    {
        return manifest(packageName, version, package.size(),
            QCryptographicHash::hash(package, QCryptographicHash::Sha256));
    }

private:
    unsigned char publicBytes[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretBytes[crypto_sign_SECRETKEYBYTES];
};
