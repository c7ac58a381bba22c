#include "large_buffers.h"

#include <malloc.h>

void returnLargeBuffersToTheSystem()
{
    // glibc serves blocks from 128 KiB up with their own mappings, unmapped
    // when freed, but raises that bound to the size of each such block freed
    // (up to 32 MiB). After the first software image, the next ones come from
    // the thread's heap, which keeps the pages once they are freed: each
    // worker and connection thread's heap then holds a software image's worth
    // for good. A fixed bound keeps every large block a mapping of its own.
    constexpr int OneMiB = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, OneMiB);
}
