/*
 * Fills a PrinterModel from an XML description, whether it comes from a file or from the built-in
 * array; both routes end in loadPrinterData. That function parses first, then empties the parts of
 * the model a description covers, and refills them in turn: settings with their two stored sets,
 * WiFi networks, error texts. Model state outside those parts, such as the card position, is not
 * reset here.
 */
#include "printer_data.h"

#include "default_printer_data.h"
#include "wifi.h"

#include <pugixml.hpp>

#include <fstream>
#include <iterator>

namespace printersim {

namespace {

// Returns false so that callers can report and leave in one statement; error may be null.
bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool loadPrinterData(const char* data, std::size_t size, PrinterModel& model, std::string* error)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(data, size);
    if (!parsed)
        return fail(error, std::string("printer description is not valid XML: ") + parsed.description());
    const pugi::xml_node root = document.child("printer");
    if (!root)
        return fail(error, "printer description has no <printer> element");

    // Cleared only after the XML has parsed and its root is found, so an unreadable description
    // leaves the previous one in place.
    model.settings.clear();
    model.stores.clear();
    model.wifiNetworks.clear();
    model.errorDefinitions.clear();
    model.wifi = WifiState {};

    for (pugi::xml_node node : root.children("setting")) {
        const std::string key = node.attribute("key").value();
        if (key.empty())
            return fail(error, "a <setting> has no key");
        Setting setting;
        setting.value = node.attribute("value").value();
        setting.minValue = node.attribute("min").value();
        setting.maxValue = node.attribute("max").value();
        setting.maxLength = node.attribute("max-length").value();
        setting.readOnly = node.attribute("read-only").as_bool();
        setting.flag = node.attribute("flag").as_bool();
        // A missing stored attribute counts as true. Read-only settings stay out of both sets
        // whatever it says.
        if (!setting.readOnly && node.attribute("stored").as_bool(true)) {
            // With value="5", default="7" and no shipped, the shipped set gets 5 and the default
            // set 7.
            model.stores["shipped"][key] = node.attribute("shipped").as_string(setting.value.c_str());
            model.stores["default"][key] = node.attribute("default").as_string(setting.value.c_str());
        }
        model.settings[key] = setting;
    }
    for (pugi::xml_node node : root.children("wifi-network")) {
        WifiNetwork network { node.attribute("ssid").value(), node.attribute("password").value(),
            node.attribute("hidden").as_bool() };
        // The joined network is remembered by ssid; if several are marked, the last one counts.
        if (node.attribute("joined").as_bool())
            model.wifi.joinedSsid = network.ssid;
        model.wifiNetworks.push_back(network);
    }
    for (pugi::xml_node node : root.children("error")) {
        // Missing retry or cancel attributes read as false here, unlike the true defaults in
        // ErrorDefinition.
        model.errorDefinitions[node.attribute("code").as_int()]
            = ErrorDefinition { node.attribute("brief").value(), node.attribute("detail").value(),
                  node.attribute("retry").as_bool(), node.attribute("cancel").as_bool() };
    }
    // Comes last, when the settings, the networks and the joined ssid are all in place.
    publishWifiSettings(model);
    return true;
}

bool loadPrinterDataFile(const std::string& path, PrinterModel& model, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, "cannot open the printer description " + path);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return loadPrinterData(content.data(), content.size(), model, error);
}

bool loadBuiltInPrinterData(PrinterModel& model, std::string* error)
{
    // sizeof gives the length only while DefaultPrinterData is an array; with a pointer it would
    // give the pointer's size.
    return loadPrinterData(
        reinterpret_cast<const char*>(DefaultPrinterData), sizeof DefaultPrinterData, model, error);
}

} // namespace printersim
