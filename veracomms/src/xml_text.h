// XML written as text rather than through a document, for requests of many
// like elements where a node per element costs more than the exchange's own
// system calls. Escaping follows what the document writer produces, byte for
// byte, so the printer cannot tell the two apart.
#pragma once

#include <string>
#include <string_view>

namespace Kestrum {

// text as the value of a double-quoted attribute.
void appendEscapedAttribute(std::string& out, std::string_view text);
// text as the content of an element.
void appendEscapedContent(std::string& out, std::string_view text);

} // namespace Kestrum
