// A support bundle as printersim --from-bundle reads it: whatever bytes
// someone sent. The ZIP reader and the manifest check either return the
// files or a refusal; nothing else may come out of them, and no declared
// size may make them allocate more than the input can hold.
#include "support_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const ReadBundle bundle = readSupportBundle(bytes);
    if (!bundle.ok() && !bundle.files.files.empty())
        __builtin_trap(); // a refused bundle hands out no files
    readZip(bytes);
    return 0;
}
