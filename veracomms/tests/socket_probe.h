// What the TCP tests need from the platform's own socket calls, kept out of
// the tests so they run against the POSIX and the Winsock session alike.
#pragma once

#include <cstdint>

namespace Kestrum {

// A loopback port that is bound but not listening, so connections to it are
// refused, for as long as the object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::uint16_t port() const { return number; }

private:
    int holder = -1;
    std::uint16_t number = 0;
};

// Whether TCP_NODELAY is set on the socket; false when it cannot be asked.
bool noDelaySet(int descriptor);

} // namespace Kestrum
