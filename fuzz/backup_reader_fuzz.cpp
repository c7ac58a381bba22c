// A settings backup as "restore" reads it: whatever bytes the user names.
// The reader either returns settings or refuses with a usage error; nothing
// else may come out of it.
#include "backup_document.h"
#include "exit_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        parseBackup(QByteArray(reinterpret_cast<const char*>(data), int(size)), "fuzz.json");
    } catch (const UsageError&) {
    }
    return 0;
}
