// Secrets in the frames a trace shows: the values are masked as everywhere
// else (secret_values.h), here inside the XML of a request or reply.
#pragma once

#include "secret_values.h"

#include <pugixml.hpp>

// Masks, in place, the text of every element whose id attribute or name is a
// secret key, and every attribute whose name is one.
void maskSecrets(pugi::xml_node node);
