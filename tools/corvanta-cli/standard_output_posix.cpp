// Standard output carries bytes unchanged here already.
#include "standard_output.h"

void keepStandardOutputBinary()
{
}
