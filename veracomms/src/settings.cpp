// get / set: reading and writing named settings, and reading their limits.
#include "printer_state.h"

#include <iterator>

namespace Kestrum {

namespace {

unsigned replyTimeout(unsigned timeout)
{
    return timeout == 0 ? DefaultReadTimeoutMs : timeout;
}

// One param per key, in map order. The caller's values are emptied before
// anything is sent, so a failed exchange leaves them empty, never stale.
void appendParams(pugi::xml_node element, KeyValStore& settings, bool withValues)
{
    for (auto& [key, value] : settings) {
        pugi::xml_node param = element.append_child("param");
        param.append_attribute("id") = key.c_str();
        if (withValues)
            param.text().set(value.c_str());
        value.clear();
    }
}

void appendParams(pugi::xml_node element, KeyLimitStore& limits)
{
    for (auto& [key, value] : limits) {
        element.append_child("param").append_attribute("id") = key.c_str();
        value = SettingLimits {};
    }
}

// Every child of the response, whatever its name, names a key by its id; the
// last occurrence of a key wins. Keys that were not asked for are ignored.
void copyValues(pugi::xml_node response, KeyValStore& settings)
{
    // A reply lists the keys in the order they were asked for, so the key
    // after the last one found is tried before the map is searched.
    auto next = settings.begin();
    for (pugi::xml_node child = response.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* id = child.attribute("id").value();
        const auto found = next != settings.end() && next->first == id ? next : settings.find(id);
        if (found == settings.end())
            continue;
        found->second = child.text().get();
        next = std::next(found);
    }
}

bool exchangeSettings(Printer::State* state, const char* request, bool withValues, const char* response,
    KeyValStore& settings, std::string& error, unsigned timeout)
{
    if (!state)
        return false;
    Command command;
    command.readTimeoutMs = replyTimeout(timeout);
    appendParams(command.root().append_child(request), settings, withValues);
    if (!state->transact(command, error))
        return false;
    copyValues(command.document.child("prn").child(response), settings);
    error = replyError(command);
    return true;
}

} // namespace

bool Printer::readSettings(KeyValStore& settings, std::string& error, unsigned timeout)
{
    return exchangeSettings(state.get(), "get", false, "get-response", settings, error, timeout);
}

bool Printer::writeSettings(KeyValStore& settings, std::string& error, unsigned timeout)
{
    return exchangeSettings(state.get(), "set", true, "set-response", settings, error, timeout);
}

bool Printer::readSettingLimits(KeyLimitStore& limits, std::string& error, unsigned timeout)
{
    if (!state)
        return false;
    Command command;
    command.readTimeoutMs = replyTimeout(timeout);
    appendParams(command.root().append_child("get"), limits);
    if (!state->transact(command, error))
        return false;
    const pugi::xml_node response = command.document.child("prn").child("get-response");
    for (pugi::xml_node child = response.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const auto found = limits.find(child.attribute("id").value());
        if (found == limits.end())
            continue;
        found->second.minValue = child.attribute("minValue").value();
        found->second.maxValue = child.attribute("maxValue").value();
        found->second.maxLength = child.attribute("maxLength").value();
    }
    error = replyError(command);
    return true;
}

} // namespace Kestrum
