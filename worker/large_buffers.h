// The window runs for hours and moves buffers of many MiB (software images,
// reports, card planes) through the worker, each freed at the end of its job.
// The C library must give such a buffer back to the system when it is freed,
// or resident memory grows with every thread that ever held one.
#pragma once

// Called once at start, before the worker thread starts.
void returnLargeBuffersToTheSystem();
