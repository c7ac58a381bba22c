#include "installed_version.h"

#include <QSettings>

QString installedVersion()
{
    // The machine-wide key the installer package writes. A program that was
    // not installed (run from its build folder) has no such value; its build
    // version stands in, rather than an empty one that any offered update
    // would count as newer.
    const QSettings machine(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Kestrum\\Corvanta"),
        QSettings::NativeFormat);
    const QString recorded = machine.value(QStringLiteral("Version")).toString().trimmed();
    return recorded.isEmpty() ? QStringLiteral(CORVANTA_VERSION) : recorded;
}
