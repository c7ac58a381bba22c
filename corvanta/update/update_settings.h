// What a build fixes about self-update: whether this build updates itself at
// all (a distribution's package is updated by its package manager instead),
// the publisher key every update file must be signed with, and the name of
// the installer package on the server for this platform.
#pragma once

#include <QByteArray>
#include <QString>

struct UpdateSettings {
    bool enabled = false;
    QByteArray publicKey; // Ed25519, 32 bytes; anything else: updates are not configured
    QString packageName;

    static UpdateSettings ofThisBuild();

    bool hasPublisherKey() const;
    QString packageSuffix() const; // "msi", "deb"
    // The package is opened from the private folder under this name, so the
    // system still picks the installer by its suffix ("installer.msi").
    QString launchName() const;
};
