// A package manifest as the update server might send it: a manifest that
// parses names a plain package file, a strict version, a size within the cap
// and a whole SHA-256 digest; anything else is refused without a crash.
#include "update_manifest.h"
#include "versions_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const std::optional<UpdateManifest> manifest = UpdateManifest::parse(text);
    if (!manifest)
        return 0;
    if (size > UpdateManifest::maxBytes || !VersionsFile::isVersionText(manifest->version)
        || manifest->size <= 0 || manifest->size > UpdateManifest::maxPackageBytes
        || manifest->sha256.size() != 32 || manifest->package.isEmpty()
        || manifest->package.contains(QLatin1Char('/')) || manifest->package.startsWith(QLatin1Char('.')))
        std::abort();
    return 0;
}
