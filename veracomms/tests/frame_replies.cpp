/*
 * Builds a complete reply frame around a settings document: one element named by the caller,
 * holding a param child per id and value, then an error element only when error is non-null.
 */
#include "frame_peer.h"

namespace Kestrum {

std::vector<std::uint8_t> settingsReply(
    const char* response, const std::vector<std::pair<std::string, std::string>>& params, const char* error)
{
    Command reply;
    pugi::xml_node prn = reply.root();
    pugi::xml_node body = prn.append_child(response);
    for (const auto& [id, value] : params) {
        pugi::xml_node param = body.append_child("param");
        param.append_attribute("id") = id.c_str();
        param.text().set(value.c_str());
    }
    if (error)
        prn.append_child("error").text().set(error);
    std::vector<std::uint8_t> frame;
    appendFrame(reply, frame);
    return frame;
}

} // namespace Kestrum
