// A versions file as the update server might send it: whatever it holds, the
// offered version is either nothing or a strict version text taken from the
// file, short enough for a dialog and ordered against an installed version.
#include "version.h"
#include "versions_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > VersionsFile::maxBytes)
        return 0; // the transfer refuses larger files before they are parsed
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<int>(size));
    bool empty = false;
    const QString offered = VersionsFile::offeredVersion(file, &empty);
    if (offered.isEmpty())
        return 0;
    if (empty || !VersionsFile::isVersionText(offered) || offered.size() > VersionsFile::maxVersionLength
        || !file.contains(offered.toLatin1()))
        std::abort();
    const Version version(offered);
    for (const QString& component : version.parts()) {
        bool isNumber = false;
        Version::stripReleaseCandidate(component).toInt(&isNumber);
        if (!isNumber)
            std::abort(); // every component must order as a number
    }
    const int order = Version::compare(version, Version(QStringLiteral("1.0.0")));
    if (order < -1 || order > 1)
        std::abort();
    return 0;
}
