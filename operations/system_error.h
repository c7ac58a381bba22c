// The text of an errno value, for the messages the front ends compose.
#pragma once

#include <string>

// Starts with a capital, without a full stop, as strerror() gives it.
std::string systemErrorText(int error);
