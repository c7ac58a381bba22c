// The C runtime opens standard output in text mode, which turns every byte 10
// into 13 10 and so breaks an archive or an image written to it.
#include "standard_output.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

void keepStandardOutputBinary()
{
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}
