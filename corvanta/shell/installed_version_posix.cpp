/*
 * Returns the version compiled in as CORVANTA_VERSION, looking nothing up at run time.
 */
#include "installed_version.h"

QString installedVersion()
{
    return QStringLiteral(CORVANTA_VERSION);
}
