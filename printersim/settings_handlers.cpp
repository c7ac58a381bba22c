// get and set. Limits: a numeric setting (one with minValue and maxValue)
// takes only whole decimal numbers and clamps them into its range, as the
// printer's own menus do; a flag takes only "true" or "false"; a text longer
// than maxLength is refused. A refused value leaves the setting as it was and
// the reply's error names the key. Read-only settings keep their value
// silently, because the service tool writes whole key sets back, read-only
// keys included. Unknown keys are left out of the reply.
#include "handler.h"
#include "wifi.h"

#include <string>

namespace printersim {

namespace {

bool parseWholeNumber(const std::string& text, long long& number)
{
    try {
        std::size_t used = 0;
        number = std::stoll(text, &used, 10);
        return used == text.size() && !text.empty() && text.front() != ' ';
    } catch (...) {
        return false;
    }
}

// Why a value is refused; empty when it is accepted (value may be clamped).
std::string admit(const Setting& setting, std::string& value)
{
    if (setting.flag && value != "true" && value != "false")
        return "expects true or false";
    if (!setting.maxLength.empty()) {
        long long maxLength = 0;
        if (parseWholeNumber(setting.maxLength, maxLength)
            && static_cast<long long>(value.size()) > maxLength)
            return "longer than " + setting.maxLength + " characters";
    }
    long long minimum = 0;
    long long maximum = 0;
    if (parseWholeNumber(setting.minValue, minimum) && parseWholeNumber(setting.maxValue, maximum)) {
        long long number = 0;
        if (!parseWholeNumber(value, number))
            return "expects a whole number";
        if (number < minimum)
            number = minimum;
        if (number > maximum)
            number = maximum;
        value = std::to_string(number);
    }
    return {};
}

bool handleGet(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    pugi::xml_node response = replyPrn.append_child("get-response");
    for (pugi::xml_node param : request.children()) {
        if (param.type() != pugi::node_element)
            continue;
        const std::string key = param.attribute("id").value();
        const auto found = model.settings.find(key);
        if (found == model.settings.end())
            continue;
        const Setting& setting = found->second;
        pugi::xml_node answer = response.append_child("param");
        answer.append_attribute("id") = key.c_str();
        if (!setting.minValue.empty())
            answer.append_attribute("minValue") = setting.minValue.c_str();
        if (!setting.maxValue.empty())
            answer.append_attribute("maxValue") = setting.maxValue.c_str();
        if (!setting.maxLength.empty())
            answer.append_attribute("maxLength") = setting.maxLength.c_str();
        answer.text().set(setting.value.c_str());
    }
    return true;
}

bool handleSet(PrinterModel& model, pugi::xml_node request, const std::vector<std::uint8_t>&,
    pugi::xml_node replyPrn, std::vector<std::uint8_t>&)
{
    pugi::xml_node response = replyPrn.append_child("set-response");
    std::string refused;
    for (pugi::xml_node param : request.children()) {
        if (param.type() != pugi::node_element)
            continue;
        const std::string key = param.attribute("id").value();
        const auto found = model.settings.find(key);
        if (found == model.settings.end())
            continue;
        Setting& setting = found->second;
        std::string value = param.text().get();
        std::string reason;
        if (key == "wifi-network") {
            // An order, not a value: the setting keeps naming the joined
            // network and follows the order over time. Empty orders come
            // with every network page save and change nothing.
            if (value.size() > 512 || !startWifiOrder(model, value))
                reason = "is not a join or leave order";
        } else if (!setting.readOnly) {
            reason = admit(setting, value);
            if (reason.empty())
                setting.value = value;
        }
        if (!reason.empty())
            refused += (refused.empty() ? "" : "; ") + key + " " + reason;
        pugi::xml_node answer = response.append_child("param");
        answer.append_attribute("id") = key.c_str();
        answer.text().set(setting.value.c_str());
    }
    if (!refused.empty())
        refuseCommand(replyPrn, RefusalCode::InvalidSetting, "Setting refused",
            "Values left unchanged: " + refused + ".");
    return true;
}

} // namespace

void addSettingsHandlers(HandlerTable& table)
{
    table["get"] = handleGet;
    table["set"] = handleSet;
}

} // namespace printersim
