/*
 * Copies strerror()'s text into a string, since a later call may overwrite its buffer.
 */
#include "system_error.h"

#include <cstring>

std::string systemErrorText(int error)
{
    return std::strerror(error);
}
