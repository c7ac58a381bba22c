#include "wifi_join_operation.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("WifiJoin", text);
}

std::string hex(const std::string& bytes)
{
    // Two digits per byte, so a comma inside a name or password cannot be mistaken for the order's
    // separator.
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

} // namespace

Prepared<WifiJoinRequest> prepareWifiJoin(const WifiJoinInput& input)
{
    using Result = Prepared<WifiJoinRequest>;
    const QString network = QString::fromStdString(input.network);
    if (input.network.empty())
        return Result::refused(tr("Name the WiFi network to join."));
    if (!input.password)
        return Result::refused(tr("No password was given for \"%1\": standard input ended before a line. "
                                  "Give the password as one line (an empty line joins an open network).")
                                   .arg(network));
    const QString password = QString::fromStdString(*input.password);
    const bool secured = input.secured.value_or(!password.isEmpty());
    if (secured && (password.size() < 8 || password.size() > 63))
        return Result::refused(tr("The password for \"%1\" has %2 characters; a secured WiFi network takes "
                                  "8 to 63.")
                                   .arg(network)
                                   .arg(password.size()));

    QStringList warnings;
    if (!input.hidden && input.lastScan && !input.lastScan->contains(network))
        warnings << tr("\"%1\" was not in the printer's last scan: the printer leaves its current network "
                       "before it looks for this one.")
                        .arg(network);
    if (input.joined && !input.joined->empty())
        warnings << tr(
            "The printer leaves \"%1\", the network it is on, to join \"%2\". If it cannot join (a "
            "wrong password, say), it is left on no WiFi network.")
                        .arg(QString::fromStdString(*input.joined), network);
    std::string order = hex(input.network) + "," + hex(*input.password);
    if (input.hidden)
        order += "," + hex("hidden");
    return Result::accepted({ order }, warnings);
}

Prepared<WifiJoinRequest> prepareWifiLeave(const std::string& joined)
{
    QStringList warnings;
    if (!joined.empty())
        warnings << tr("The printer leaves \"%1\", the network it is on, and is then on no WiFi network.")
                        .arg(QString::fromStdString(joined));
    // An order with no network in it: the printer leaves the one it is on.
    return Prepared<WifiJoinRequest>::accepted({ "," }, warnings);
}
