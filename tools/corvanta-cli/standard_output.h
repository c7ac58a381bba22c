// Standard output as the bytes of a saved file (-o -), not lines of text.
#pragma once

// From here on, what goes to standard output arrives unchanged.
void keepStandardOutputBinary();
