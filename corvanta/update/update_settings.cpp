/*
 * Fills the update settings from the build's compile-time macros and derives from them whether a
 * usable key exists and what name the installer is opened under.
 */
#include "update_settings.h"

#include <QFileInfo>

#include <sodium.h>

UpdateSettings UpdateSettings::ofThisBuild()
{
    UpdateSettings settings;
    settings.enabled = CORVANTA_SELF_UPDATE;
    settings.publicKey = QByteArray::fromHex(QByteArrayLiteral(CORVANTA_UPDATE_PUBLIC_KEY));
    settings.packageName = QStringLiteral(CORVANTA_UPDATE_PACKAGE);
    return settings;
}

bool UpdateSettings::hasPublisherKey() const
{
    return publicKey.size() == crypto_sign_PUBLICKEYBYTES;
}

QString UpdateSettings::packageSuffix() const
{
    // Takes the text after the last dot: "deb" for "corvanta_amd64.deb".
    return QFileInfo(packageName).suffix();
}

QString UpdateSettings::launchName() const
{
    return QStringLiteral("installer.") + packageSuffix();
}
