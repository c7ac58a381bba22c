// Feeds arbitrary magnetic read replies to Printer::magRead. The input is the
// inside of the reply's prn element, a 0x00, then the payload; the harness adds
// binary-size and a correct checksum so that the decoding, not the framing,
// gets the attention.
#include "memory_session.h"

#include <veracomms/veracomms.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* end = data + size;
    const std::uint8_t* split = std::find(data, end, std::uint8_t { 0 });
    const std::string inner(data, split);
    const std::vector<std::uint8_t> payload(split == end ? end : split + 1, end);

    auto wire = std::make_shared<Kestrum::MemoryWire>();
    wire->addReply(Kestrum::replyFrame(
        "<prn><binary-size>" + std::to_string(payload.size()) + "</binary-size>" + inner + "</prn>",
        payload));
    Kestrum::Printer printer(std::make_unique<Kestrum::MemorySession>(wire));

    Kestrum::MagData tracks;
    std::string error = "unchanged";
    const bool ok = printer.magRead({ { "direction", "0" } }, tracks, error);

    // Whatever the reply says, a track never exceeds what the encoder holds and
    // never more bits come out than the payload carried, even on failure.
    std::size_t bits = 0;
    for (const auto& track : tracks.tracks) {
        if (track.size() > 799)
            std::abort();
        bits += track.size();
    }
    if (bits > payload.size() * 8)
        std::abort();
    if (!ok && error != "unchanged")
        std::abort();
    return 0;
}
