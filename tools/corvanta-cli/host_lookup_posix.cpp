/*
 * Returns a dotted IPv4 address untouched and asks the system's resolver about anything else,
 * taking the first address it gives.
 */
#include "host_lookup.h"

#include "exit_status.h"

#include <arpa/inet.h>
#include <netdb.h>

std::string resolvedAddress(const std::string& host)
{
    in_addr parsed {};
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1)
        return host;
    addrinfo hints {};
    // Keeps IPv6 results out; the cast to sockaddr_in below relies on it.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int problem = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (problem != 0 || !found)
        throw ExchangeFailure("Cannot find the printer " + host + ": " + gai_strerror(problem)
            + ". Check the name, or give the printer's IPv4 address with --ip.");
    char text[INET_ADDRSTRLEN] = {};
    // Copied out before the list is freed, since the address lies inside it.
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}
