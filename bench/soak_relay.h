// A TCP relay between the worker and the simulated printer that times every
// exchange as the caller lives it. The worker opens its own printer sessions,
// so the exchanges cannot be timed from inside; the simulator cannot time
// them either, because a printer that is late does not see the caller give
// up. The relay sees both sides: an exchange starts with the first byte of a
// request and ends when the caller moves on (the first byte of its next
// request, or its close), or, for a request that gets no reply (the card
// job), when the request has gone through.
//
// The relay forwards bytes unchanged and in order and passes each side's end
// on to the other: a side shut in order is shut in order (the caller, once
// done, still reads what the printer sends until it closes), a reset is a
// reset. Linux only, as the soak is.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TimedExchange {
    int step = -1; // the step under way when the request began (ExchangeRelay::setStep)
    std::string command; // the request's command element, e.g. "get"
    std::uint64_t requestBytes = 0; // the whole request frame, payload included
    std::uint64_t replyBytes = 0; // whatever came back, stray bytes included
    std::chrono::steady_clock::duration took {};
};

class ExchangeRelay {
public:
    ExchangeRelay();
    ~ExchangeRelay(); // stops
    ExchangeRelay(const ExchangeRelay&) = delete;
    ExchangeRelay& operator=(const ExchangeRelay&) = delete;

    // Listens at `port` of a loopback address of its own (the worker opens
    // network printers on the raw printing port only, so the relay moves to
    // another address instead) and forwards to 127.0.0.1:targetPort. False
    // with the reason when no address could be had.
    bool start(std::uint16_t port, std::uint16_t targetPort, std::string* error);
    void stop();
    std::string address() const { return listenAddress; }

    // Connections accepted from now on go to this port.
    void setTarget(std::uint16_t targetPort) { target = targetPort; }
    // Tags the exchanges that start from now on.
    void setStep(int step) { currentStep = step; }

    // The exchanges that ended since the last call, in the order they ended.
    std::vector<TimedExchange> takeExchanges();
    // Exchanges under way now (started, not ended).
    int openExchanges() const { return open; }

    struct Shared;

private:
    void accept(int client);
    void pruneFinished();

    std::unique_ptr<Shared> shared;
    std::string listenAddress;
    std::atomic<std::uint16_t> target { 0 };
    std::atomic<int> currentStep { -1 };
    std::atomic<int> open { 0 };
    std::thread acceptThread;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex connectionsMutex;
    std::list<Connection> connections;
};
