/*
 * Walks an XML tree depth first and overwrites the values of secret attributes and the text of
 * secret elements in place.
 */
#include "secret_masking.h"

void maskSecrets(pugi::xml_node node)
{
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        for (pugi::xml_attribute attribute : child.attributes())
            if (namesSecret(attribute.name()))
                attribute.set_value(SecretMask);
        std::string key = child.attribute("id").value();
        // The id decides first; the element's name counts only when the id, empty if absent, is no
        // secret key.
        if (!isSecretKey(key) && isSecretKey(child.name()))
            key = child.name();
        if (isSecretKey(key) && child.first_child().type() != pugi::node_element) {
            const std::string text = child.text().get();
            const std::string masked = maskSecretValue(key, text);
            if (masked != text)
                child.text().set(masked.c_str());
        }
        maskSecrets(child);
    }
}
