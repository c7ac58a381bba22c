#include "setting_change_operation.h"

#include <QCoreApplication>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("SettingChange", text);
}

// The position of the first byte that is no part of well-formed UTF-8, or npos.
std::size_t invalidUtf8At(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned minimum = 0;
        unsigned codePoint = 0;
        // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only code points
        // past 0x10FFFF; they fall to the last branch, like a stray continuation byte.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, minimum = 0x80, codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, minimum = 0x800, codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, minimum = 0x10000, codePoint = lead & 0x07;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is invalid, and the loop below would read past
        // it.
        if (i + length > text.size())
            return i;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return i;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Catches what the lead byte lets through: 0xE0 0x80 0x80 decodes to 0, below the minimum
        // 0x800 of three bytes. The euro sign, 0xE2 0x82 0xAC, gives 2, 130, then 0x20AC and
        // passes.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return i;
        i += length;
    }
    return std::string::npos;
}

std::size_t controlByteAt(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed each byte of "é" would be negative and count as
        // below 0x20.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return i;
    }
    return std::string::npos;
}

// The value as the sentence quotes it: bytes that would not show as text
// written \xNN, and a long value cut short.
QString quoted(const std::string& value)
{
    constexpr std::size_t Shown = 40;
    QString text;
    const std::size_t bad = invalidUtf8At(value);
    // npos is the largest size_t, so text without a bad byte is cut at Shown only.
    const std::string shown = value.substr(0, std::min(bad, Shown));
    const QString decoded = QString::fromUtf8(shown.data(), int(shown.size()));
    for (const QChar c : decoded) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    if (bad != std::string::npos && bad < Shown)
        text += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(value[bad]), 2, 16, QLatin1Char('0'));
    if (value.size() > Shown)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool wholeNumber(const std::string& text, long long& number)
{
    // strtoll() skips leading blanks, so the first character is checked here: " 5" is refused,
    // "+5" is not. A lone sign fails below, where `end` stays at the sign.
    if (text.empty() || !(text[0] == '-' || text[0] == '+' || (text[0] >= '0' && text[0] <= '9')))
        return false;
    char* end = nullptr;
    // strtoll() sets errno on overflow but does not clear it on success.
    errno = 0;
    number = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// The static network settings of both interfaces. A printer stores any text
// there, and then is either unreachable or reachable at an address the
// window's own address field cannot take.
enum class NetworkForm { None, Address, Mask };

NetworkForm networkFormOf(const std::string& key)
{
    static const std::array<std::pair<const char*, NetworkForm>, 5> suffixes = { {
        { "-static-ip", NetworkForm::Address },
        { "-static-gateway", NetworkForm::Address },
        { "-static-nameserver-1", NetworkForm::Address },
        { "-static-nameserver-2", NetworkForm::Address },
        { "-static-subnet", NetworkForm::Mask },
    } };
    for (const char* prefix : { "net", "wifi" }) {
        const std::string start(prefix);
        if (key.compare(0, start.size(), start) != 0)
            continue;
        for (const auto& [suffix, form] : suffixes)
            if (key.compare(start.size(), std::string::npos, suffix) == 0)
                return form;
    }
    return NetworkForm::None;
}

// Four decimal numbers of 0 to 255 joined by dots. A leading zero is refused:
// some network stacks read "010" as octal 8.
std::optional<std::uint32_t> dottedAddress(const std::string& text)
{
    std::uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        const std::size_t start = at;
        unsigned number = 0;
        while (at < text.size() && at - start < 3 && text[at] >= '0' && text[at] <= '9')
            number = number * 10 + unsigned(text[at++] - '0');
        const std::size_t digits = at - start;
        if (digits == 0 || number > 255 || (digits > 1 && text[start] == '0'))
            return std::nullopt;
        address = (address << 8) | number;
    }
    if (at != text.size())
        return std::nullopt;
    return address;
}

// Ones from the most significant bit, then zeros only.
bool contiguousMask(std::uint32_t mask)
{
    const std::uint32_t zeros = ~mask;
    return (zeros & (zeros + 1)) == 0;
}

QString networkFormRefusal(const QString& name, const std::string& value)
{
    const NetworkForm form = networkFormOf(name.toStdString());
    // Empty leaves the setting unused (no second name server, DHCP).
    if (form == NetworkForm::None || value.empty())
        return {};
    const std::optional<std::uint32_t> address = dottedAddress(value);
    if (form == NetworkForm::Address && !address)
        return tr("%1 takes an IPv4 address: four numbers from 0 to 255 joined by dots, such as "
                  "192.168.1.20, not %2.")
            .arg(name, quoted(value));
    if (form == NetworkForm::Mask && !(address && contiguousMask(*address)))
        return tr("%1 takes a subnet mask: four numbers from 0 to 255 joined by dots whose bits are ones "
                  "from the left, then zeros, such as 255.255.255.0, not %2.")
            .arg(name, quoted(value));
    return {};
}

} // namespace

QString settingValueRefusal(
    const std::string& key, const std::string& value, const Kestrum::KeyLimitStore& limits)
{
    const QString name = QString::fromStdString(key);
    if (invalidUtf8At(value) != std::string::npos)
        return tr("The value %1 for %2 is not valid UTF-8 text; the printer takes text only.")
            .arg(quoted(value), name);
    if (controlByteAt(value) != std::string::npos)
        return tr("The value %1 for %2 holds a control character; the printer takes printable text only.")
            .arg(quoted(value), name);
    const auto found = limits.find(key);
    if (found == limits.end())
        return networkFormRefusal(name, value);
    const Kestrum::SettingLimits& limit = found->second;
    long long minimum = 0;
    long long maximum = 0;
    if (wholeNumber(limit.minValue, minimum) && wholeNumber(limit.maxValue, maximum)) {
        long long number = 0;
        if (!wholeNumber(value, number) || number < minimum || number > maximum)
            return tr("%1 takes a whole number from %2 to %3, not %4.")
                .arg(name, QString::number(minimum), QString::number(maximum), quoted(value));
    }
    long long maxLength = 0;
    if (wholeNumber(limit.maxLength, maxLength) && static_cast<long long>(value.size()) > maxLength)
        return tr("%1 takes at most %2 bytes of text, not the %3 of %4.")
            .arg(name, QString::number(maxLength), QString::number(value.size()), quoted(value));
    return networkFormRefusal(name, value);
}

PreparedSettingChange prepareSettingChange(const Kestrum::KeyValStore& changes, const PrinterFacts& facts)
{
    for (const auto& [key, value] : changes) {
        const QString refusal = settingValueRefusal(key, value, facts.limits);
        if (!refusal.isEmpty())
            return PreparedSettingChange::refused(refusal);
    }
    return PreparedSettingChange::accepted(changes);
}
