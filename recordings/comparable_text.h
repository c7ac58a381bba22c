// A request's text as a replay compares it: its secrets masked as a recording
// keeps them, and without the envelope's time (the seconds at which it was
// sent), which no two sessions share.
#pragma once

#include <string>

namespace recordings {

// The text reserialised without indentation or declaration; a text that is
// no XML is compared as it stands.
std::string comparableText(const std::string& text);

// The text as a recording keeps it: secrets masked, or withheld whole ("")
// when it is no XML and may hold one.
std::string recordedText(const std::string& text);

} // namespace recordings
