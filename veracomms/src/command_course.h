// Pieces every command method shares: building child elements and finishing
// an exchange the same way.
#pragma once

#include "envelope.h"
#include "printer_state.h"

#include <string>

namespace Kestrum {

// Appends <name>text</name> under parent.
inline pugi::xml_node appendTextChild(pugi::xml_node parent, const char* name, const std::string& text)
{
    pugi::xml_node child = parent.append_child(name);
    child.text().set(text.c_str());
    return child;
}

// One child per entry, named by the key with the value as its text, in map order.
inline void appendKeyValChildren(pugi::xml_node parent, const KeyValStore& entries)
{
    for (const auto& [key, value] : entries)
        appendTextChild(parent, key.c_str(), value);
}

// Exchange, then the printer's own error text. Commands with outputs read
// them between transact and this; commands without outputs use it whole.
inline bool exchangeForError(Printer::State& state, Command& command, std::string& error)
{
    if (!state.transact(command, error))
        return false;
    error = replyError(command);
    return true;
}

} // namespace Kestrum
