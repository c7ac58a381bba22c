// A print job as the simulated printer receives it: document text, 0x00,
// payload. Whatever the decoder accepts must render without reading outside
// its planes.
#include "card_job.h"
#include "card_renderer.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t textSize = end ? std::size_t(end - data) : size;
    pugi::xml_document document;
    if (!document.load_buffer(data, textSize))
        return 0;
    const std::vector<std::uint8_t> payload(end ? end + 1 : data + size, data + size);
    const printersim::CardJobResult result = printersim::decodeCardJob(document.child("card"), payload);
    if (!result.job)
        return 0;
    // Large blank cards only cost time; the planes that matter are small.
    if (result.job->imageWidth * result.job->imageHeight > 65536)
        return 0;
    for (const printersim::CardSideJob& side : result.job->sides)
        printersim::renderCardSide(*result.job, side);
    return 0;
}
