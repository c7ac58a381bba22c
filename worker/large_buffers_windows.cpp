#include "large_buffers.h"

void returnLargeBuffersToTheSystem()
{
    // The Windows heap gives blocks of this size their own virtual memory,
    // released when they are freed.
}
