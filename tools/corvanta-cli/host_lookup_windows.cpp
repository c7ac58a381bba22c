// The wide forms of the lookup, so that a host name outside the ANSI code
// page is looked up as typed; Winsock's own words for why it failed.
#include "host_lookup.h"

#include "exit_status.h"
#include "output.h"

#include <QString>

#include <winsock2.h>

#include <ws2tcpip.h>

namespace {

// Winsock's sentence ends in a full stop that ours continues after.
std::string lookupFailure(int problem)
{
    QString reason = QString::fromWCharArray(::gai_strerrorW(problem)).trimmed();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return fromQString(reason);
}

} // namespace

std::string resolvedAddress(const std::string& host)
{
    in_addr parsed {};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) == 1)
        return host;
    ADDRINFOW hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    const std::wstring name = QString::fromStdString(host).toStdWString();
    const int problem = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &found);
    if (problem != 0 || !found)
        throw ExchangeFailure("Cannot find the printer " + host + ": " + lookupFailure(problem)
            + ". Check the name, or give the printer's IPv4 address with --ip.");
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::FreeAddrInfoW(found);
    return text;
}
