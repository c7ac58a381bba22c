// get / set: reading and writing named settings, and reading their limits.
#include "printer_state.h"
#include "xml_text.h"

#include <iterator>

namespace Kestrum {

namespace {

unsigned replyTimeout(unsigned timeout)
{
    return timeout == 0 ? DefaultReadTimeoutMs : timeout;
}

// One param per key, in map order, written as text: a document node per key
// would cost more than the exchange's system calls. The caller's values are
// emptied before anything is sent, so a failed exchange leaves them empty,
// never stale.
template <typename Store, typename WriteParam>
std::string paramsRequest(const char* request, Store& store, WriteParam writeParam)
{
    std::string text;
    text.reserve(32 + store.size() * 40);
    text += '<';
    text += request;
    if (store.empty())
        return text += "/>";
    text += '>';
    for (auto& [key, value] : store) {
        text += "<param id=\"";
        appendEscapedAttribute(text, key);
        text += '"';
        writeParam(text, value);
    }
    text += "</";
    text += request;
    return text += '>';
}

std::string paramsRequest(const char* request, KeyValStore& settings, bool withValues)
{
    return paramsRequest(request, settings, [withValues](std::string& text, std::string& value) {
        if (withValues) {
            text += '>';
            appendEscapedContent(text, value);
            text += "</param>";
        } else {
            text += "/>";
        }
        value.clear();
    });
}

std::string paramsRequest(const char* request, KeyLimitStore& limits)
{
    return paramsRequest(request, limits, [](std::string& text, SettingLimits& value) {
        text += "/>";
        value = SettingLimits {};
    });
}

// Every child of the response, whatever its name, names a key by its id; the
// last occurrence of a key wins. Keys that were not asked for are ignored.
void copyValues(pugi::xml_node response, KeyValStore& settings, std::vector<bool>* answered = nullptr)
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
        if (answered)
            (*answered)[std::size_t(std::distance(settings.begin(), found))] = true;
        next = std::next(found);
    }
}

bool exchangeSettings(Printer::State* state, const char* request, bool withValues, const char* response,
    KeyValStore& settings, std::string& error, unsigned timeout, std::vector<bool>* answered = nullptr)
{
    if (!state)
        return false;
    Command command;
    command.readTimeoutMs = replyTimeout(timeout);
    command.elementsText = paramsRequest(request, settings, withValues);
    if (!state->transact(command, error))
        return false;
    copyValues(command.document.child("prn").child(response), settings, answered);
    error = replyError(command);
    return true;
}

} // namespace

bool Printer::readSettings(KeyValStore& settings, std::string& error, unsigned timeout)
{
    return exchangeSettings(state.get(), "get", false, "get-response", settings, error, timeout);
}

bool Printer::readSettings(
    KeyValStore& settings, std::vector<std::string>& unknown, std::string& error, unsigned timeout)
{
    std::vector<bool> answered(settings.size(), false);
    if (!exchangeSettings(state.get(), "get", false, "get-response", settings, error, timeout, &answered))
        return false;
    unknown.clear();
    std::size_t index = 0;
    for (const auto& entry : settings)
        if (!answered[index++])
            unknown.push_back(entry.first);
    return true;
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
    command.elementsText = paramsRequest("get", limits);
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
