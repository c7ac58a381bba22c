// A settings backup as "restore" reads it: whatever bytes the user names.
// The reader either returns settings or a refusal; nothing else may come
// out of it.
#include "backup_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    parseBackup(QByteArray(reinterpret_cast<const char*>(data), int(size)), QStringLiteral("fuzz.json"));
    return 0;
}
