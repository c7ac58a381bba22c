// Classifies arbitrary files as software updates and checks that what goes to
// the printer for each kind is what the kind promises: a ready frame goes out
// byte for byte, a raw image goes out as the payload of a framed request, and
// anything else sends nothing.
#include "memory_session.h"
#include "software_file.h"

#include <veracomms/veracomms.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Kestrum::SoftwareFileKind kind = Kestrum::classifySoftwareFile(data, size);
    if ((size == 0 || data[0] != '<') && kind != Kestrum::SoftwareFileKind::Raw)
        std::abort();

    const std::vector<std::uint8_t> file(data, data + size);
    auto wire = std::make_shared<Kestrum::MemoryWire>();
    wire->addReply(Kestrum::replyFrame("<prn><binary-size>0</binary-size></prn>"));
    Kestrum::Printer printer(std::make_unique<Kestrum::MemorySession>(wire));
    std::string error = "unchanged";
    bool valid = true;
    const bool ok = printer.updateSoftware(file, error, &valid);

    switch (kind) {
    case Kestrum::SoftwareFileKind::NotAnUpdate:
        if (!ok || valid || !wire->writes.empty() || error != "unchanged")
            std::abort();
        break;
    case Kestrum::SoftwareFileKind::Frame:
        if (!ok || !valid || wire->writes.size() != 1 || wire->writes[0] != file)
            std::abort();
        break;
    case Kestrum::SoftwareFileKind::Raw:
        // Text with terminator, the file itself when not empty, then the checksum.
        if (!ok || !valid || wire->writes.size() != (file.empty() ? 2u : 3u))
            std::abort();
        if (!file.empty() && wire->writes[1] != file)
            std::abort();
        break;
    }
    return 0;
}
