/*
 * Expands an IPv4 address, a block or a span into a list of dotted addresses, and proposes a block
 * around a given address. The input's form is chosen by looking for a slash, then a dash, and
 * otherwise taking it as one address. Addresses are handled as 32-bit numbers with the first part
 * in the top byte, so ranges come down to counting. The count is checked against MostAddresses
 * before span builds the list, so an overly wide range is refused before memory is spent on it.
 */
#include "address_range.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdint>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("AddressRange", source);
}

bool parseAddress(const QString& text, std::uint32_t& address)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    address = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 10);
        // The first-character test refuses signs, which toUInt would accept, as in "+1". It stands
        // after the empty check so that at(0) is valid. `address` may be partly filled when false
        // is returned.
        if (!ok || part.isEmpty() || part.size() > 3 || value > 255 || !part.at(0).isDigit())
            return false;
        address = (address << 8) | value;
    }
    return true;
}

std::string dotted(std::uint32_t address)
{
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xff) + '.'
        + std::to_string((address >> 8) & 0xff) + '.' + std::to_string(address & 0xff);
}

Prepared<std::vector<std::string>> span(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::string> addresses;
    addresses.reserve(last - first + 1);
    for (std::uint64_t address = first; address <= last; ++address)
        addresses.push_back(dotted(static_cast<std::uint32_t>(address)));
    return Prepared<std::vector<std::string>>::accepted(std::move(addresses));
}

QString tooWide(const QString& range, std::uint64_t count)
{
    return text("The range %1 holds %2 addresses; name at most %3 (a /%4 block) at a time.")
        .arg(range)
        .arg(count)
        .arg(MostAddresses)
        .arg(WidestPrefix);
}

Prepared<std::vector<std::string>> refused(const QString& range)
{
    return Prepared<std::vector<std::string>>::refused(
        text("\"%1\" is not an address range: name an IPv4 address (192.168.1.20), a block "
             "(192.168.1.0/24) or a span (192.168.1.20-192.168.1.60 or 192.168.1.20-60).")
            .arg(range));
}

} // namespace

Prepared<std::vector<std::string>> parseAddressRange(const QString& input)
{
    const QString range = input.trimmed();
    std::uint32_t first = 0;
    if (const int slash = range.indexOf(QLatin1Char('/')); slash >= 0) {
        bool ok = false;
        const QString prefixText = range.mid(slash + 1);
        const int prefix = prefixText.toInt(&ok, 10);
        // Requiring a leading digit keeps out negative prefixes, so the shift below stays between
        // 0 and 32.
        if (!parseAddress(range.left(slash), first) || !ok || prefixText.isEmpty()
            || !prefixText.at(0).isDigit() || prefix > 32)
            return refused(range);
        // Needs 64 bits: a /0 block holds 4294967296 addresses.
        const std::uint64_t count = std::uint64_t(1) << (32 - prefix);
        if (count > MostAddresses)
            return Prepared<std::vector<std::string>>::refused(tooWide(range, count));
        const std::uint32_t network = prefix == 0 ? 0 : first & ~std::uint32_t((count - 1));
        const std::uint32_t last = network + static_cast<std::uint32_t>(count - 1);
        // A /31 or /32 is listed whole. Wider blocks drop the network and broadcast addresses, so
        // a /24 yields .1 to .254.
        if (prefix >= 31)
            return span(network, last);
        return span(network + 1, last - 1);
    }
    if (const int dash = range.indexOf(QLatin1Char('-')); dash >= 0) {
        std::uint32_t last = 0;
        if (!parseAddress(range.left(dash), first))
            return refused(range);
        QString end = range.mid(dash + 1);
        if (!end.contains(QLatin1Char('.')))
            end = QString::fromStdString(dotted(first)).section(QLatin1Char('.'), 0, 2) + QLatin1Char('.')
                + end;
        if (!parseAddress(end, last) || last < first)
            return refused(range);
        // The reversed span was refused above, so the subtraction cannot go below zero; here 20 to
        // 60 counts 41.
        const std::uint64_t count = std::uint64_t(last) - first + 1;
        if (count > MostAddresses)
            return Prepared<std::vector<std::string>>::refused(tooWide(range, count));
        return span(first, last);
    }
    if (!parseAddress(range, first))
        return refused(range);
    return span(first, first);
}

QString proposedRange(std::uint32_t address, int prefix)
{
    const int searched = prefix < WidestPrefix || prefix > 30 ? 24 : prefix;
    const std::uint32_t network = address & ~std::uint32_t((std::uint64_t(1) << (32 - searched)) - 1);
    return QString::fromStdString(dotted(network)) + QLatin1Char('/') + QString::number(searched);
}
