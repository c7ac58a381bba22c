/*
 * Passes bytes between the worker and a simulated printer and times each request with its reply as
 * one exchange. An accept thread gives each connection a thread of its own, which connects to the
 * current target port and runs relayConnection until both sides are done or the stop signal is
 * raised. On the way RequestReader finds where requests begin and end, and ExchangeClock turns
 * that into a timed record. The records gather in a list shared by the connection threads, under
 * its own mutex, until takeExchanges empties it. start() must succeed before connections can come
 * in, and stop() joins the threads.
 */
#include "soak_relay.h"

#include <printersim/descriptor_io.h>
#include <printersim/tcp_listener.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

using Clock = std::chrono::steady_clock;

// State that the accept and connection threads use while they run, so it must outlive them.
// exchangesMutex guards exchanges; the connection list has a separate mutex.
struct ExchangeRelay::Shared {
    printersim::TcpListener listener;
    printersim::io::StopSignal stop;
    std::mutex exchangesMutex;
    std::vector<TimedExchange> exchanges;
};

namespace {

// send may take less than it is given: of 100000 bytes it may take 60000, and the loop goes on
// with the other 40000. MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE
// would end the whole soak.
bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    // Small writes go out at once instead of waiting for earlier ones to be acknowledged, a delay
    // that would count in the measured times. accept() does the same for the caller's side.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void resetAndClose(int fd)
{
    // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
    // orderly end, so the peer sees the connection fail.
    const linger abort { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

// The caller's side of one connection read as request frames (text, 0x00,
// binary-size bytes of payload, 4 checksum bytes), so that each request's
// start, end, size and command are known.
class RequestReader {
public:
    struct Event {
        bool start; // a request's first byte; otherwise its last
        std::string command; // for an end
        std::uint64_t bytes = 0; // for an end: the whole frame
    };

    // Takes the next block the caller sent; the events in it, in order.
    std::vector<Event> feed(const char* data, std::size_t size)
    {
        // Blocks need not match frames: one may hold the end of a request and the start of the
        // next, and a frame may span several. The position in the frame is therefore kept in the
        // members between calls.
        std::vector<Event> events;
        std::size_t at = 0;
        while (at < size) {
            // Neither in the text nor with bytes outstanding means between frames, so this byte
            // opens a new request. Its start is reported now, before the command is known, so that
            // timing covers the sending too.
            if (remaining == 0 && !inText) {
                inText = true;
                text.clear();
                bytes = 0;
                events.push_back({ true, {}, 0 });
            }
            if (inText) {
                const void* zero = std::memchr(data + at, 0, size - at);
                const std::size_t end = zero ? std::size_t(static_cast<const char*>(zero) - data) : size;
                text.append(data + at, end - at);
                bytes += end - at;
                at = end;
                // No zero yet: the text goes on in the next block, and inText stays set for it.
                if (!zero)
                    break;
                ++at;
                ++bytes;
                inText = false;
                command = commandOf(text);
                // The checksum makes this at least 4 for a frame without payload, so the end is
                // reported from the branch below. With 100 bytes of text and a payload of 50,
                // bytes stands at 101 here, 54 remain and the end reports 155.
                remaining = payloadSizeOf(text) + 4;
            } else {
                const std::size_t take = std::min<std::uint64_t>(remaining, size - at);
                remaining -= take;
                bytes += take;
                at += take;
                if (remaining == 0)
                    events.push_back({ false, command, bytes });
            }
        }
        return events;
    }

private:
    // The first element inside prn: the library writes the command before
    // binary-size and time.
    static std::string commandOf(const std::string& text)
    {
        // The 5 used below is the length of this tag. Text without it, or without an element after
        // it, gives an empty command.
        const auto prn = text.find("<prn>");
        if (prn == std::string::npos)
            return {};
        const auto open = text.find('<', prn + 5);
        if (open == std::string::npos)
            return {};
        const auto end = text.find_first_of(" />\t\r\n", open + 1);
        return text.substr(open + 1, end == std::string::npos ? std::string::npos : end - open - 1);
    }

    static std::uint64_t payloadSizeOf(const std::string& text)
    {
        const auto at = text.find("<binary-size>");
        // 13 is the length of the tag. strtoull stops at the first character that is not a digit,
        // so the closing tag need not be found. Without the element the payload is 0.
        return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + 13, nullptr, 10);
    }

    bool inText = false;
    // Payload and checksum bytes still to come; 0 in the text and between frames.
    std::uint64_t remaining = 0;
    std::uint64_t bytes = 0;
    std::string text;
    std::string command;
};

// The exchange under way on one connection.
class ExchangeClock {
public:
    ExchangeClock(ExchangeRelay::Shared& shared, std::atomic<int>& open, const std::atomic<int>& step)
        : shared(shared)
        , open(open)
        , step(step)
    {
    }
    // Records an exchange still under way on whatever path relayConnection is left, which also
    // keeps the count of open exchanges right.
    ~ExchangeClock() { end(); }

    void begin()
    {
        // A reply's end is not detected, so an exchange on a connection that stays open lasts
        // until the caller's next request begins, the caller shuts its side or the connection
        // ends.
        end();
        current.emplace();
        // Read at the first byte, so the exchange belongs to the step current at that moment even
        // if the step changes before the reply.
        current->step = step;
        started = Clock::now();
        ++open;
    }
    void named(const std::string& command, std::uint64_t requestBytes)
    {
        if (current) {
            current->command = command;
            current->requestBytes = requestBytes;
        }
    }
    void replied(std::size_t bytes)
    {
        // Bytes that come with no exchange under way, such as after a card job, are counted
        // nowhere.
        if (current)
            current->replyBytes += bytes;
    }
    void end()
    {
        if (!current)
            return;
        // Taken before the lock, so that waiting for another connection's thread does not lengthen
        // the exchange.
        current->took = Clock::now() - started;
        {
            std::lock_guard<std::mutex> lock(shared.exchangesMutex);
            shared.exchanges.push_back(std::move(*current));
        }
        // Moving the record out leaves the optional filled; without the reset the next end() would
        // add it a second time.
        current.reset();
        // Lowered after the record is in the list, so whoever sees the count fall can already take
        // the record.
        --open;
    }

private:
    ExchangeRelay::Shared& shared;
    std::atomic<int>& open;
    const std::atomic<int>& step;
    std::optional<TimedExchange> current;
    Clock::time_point started;
};

// Owns both descriptors and closes them on each way out. One thread serves both directions, so
// reader and clock need no lock.
void relayConnection(int client, int server, int stopFd, ExchangeRelay::Shared& shared,
    std::atomic<int>& open, const std::atomic<int>& step)
{
    RequestReader reader;
    ExchangeClock clock(shared, open, step);
    bool clientSending = true; // until the caller shuts its side
    bool serverSending = true; // until the printer closes its side
    std::vector<char> buffer(256 * 1024);
    while (clientSending || serverSending) {
        // A side that has finished sending is watched for no events, because a socket at its end
        // counts as readable and would wake the poll again and again.
        pollfd watches[3] = { { client, clientSending ? short(POLLIN) : short(0), 0 },
            { server, serverSending ? short(POLLIN) : short(0), 0 }, { stopFd, POLLIN, 0 } };
        if (::poll(watches, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watches[2].revents)
            break;
        if (clientSending && watches[0].revents) {
            const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
            if (got < 0) {
                // A failed read from the caller, such as a reset, reaches the printer as a reset
                // too.
                clock.end();
                resetAndClose(server);
                ::close(client);
                return;
            }
            if (got == 0) {
                // The caller is done with the exchange (it gave up, or has
                // all it wanted) and shuts its side; the printer is told so,
                // and whatever it still sends reaches the caller, which may
                // wait a while for the printer to close in turn.
                clock.end();
                clientSending = false;
                ::shutdown(server, SHUT_WR);
                continue;
            }
            // Handled before the block is passed on, so the time sendAll takes to deliver a
            // request's first block counts in its exchange.
            for (const RequestReader::Event& event : reader.feed(buffer.data(), std::size_t(got))) {
                if (event.start) {
                    clock.begin();
                    continue;
                }
                clock.named(event.command, event.bytes);
                if (event.command == "card")
                    clock.end(); // the card job gets no reply
            }
            // Once the printer has closed or a send to it has failed, what the caller still sends
            // is read and timed but goes no further.
            if (serverSending && !sendAll(server, buffer.data(), std::size_t(got)))
                serverSending = false;
        }
        if (serverSending && watches[1].revents) {
            const ssize_t got = ::recv(server, buffer.data(), buffer.size(), 0);
            if (got < 0) {
                // The printer reset the connection: so does the relay, and
                // the caller learns of it at once.
                clock.end();
                resetAndClose(client);
                ::close(server);
                return;
            }
            if (got == 0) {
                // The clock keeps running: the exchange lasts until the caller reacts to the end
                // by shutting its side.
                serverSending = false;
                ::shutdown(client, SHUT_WR);
                continue;
            }
            clock.replied(std::size_t(got));
            if (!sendAll(client, buffer.data(), std::size_t(got))) {
                clock.end();
                break;
            }
        }
    }
    clock.end();
    ::close(client);
    ::close(server);
}

} // namespace

ExchangeRelay::ExchangeRelay()
    : shared(std::make_unique<Shared>())
{
}

// May follow an explicit stop(), as it does in the soak; the joinable() test and the emptied list
// keep threads from being joined twice.
ExchangeRelay::~ExchangeRelay()
{
    stop();
}

bool ExchangeRelay::start(std::uint16_t port, std::uint16_t targetPort, std::string* error)
{
    target = targetPort;
    // Opened before the accept thread starts, since that thread and the connection threads wait on
    // its descriptor.
    if (!shared->stop.open()) {
        *error = "cannot create the relay's stop signal";
        return false;
    }
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_int_distribution<int> octet(1, 254);
    std::string reason;
    // With the port fixed, a clash is met by trying another address of the loopback block. Octets
    // from 1 to 254 keep clear of its network and broadcast addresses. If the tries run out, the
    // error gives the last one's reason.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const std::string address = "127." + std::to_string(octet(random)) + "."
            + std::to_string(octet(random)) + "." + std::to_string(octet(random));
        if (shared->listener.open(address, port, &reason)) {
            listenAddress = address;
            acceptThread = std::thread([this] {
                shared->listener.acceptLoop(
                    shared->stop.descriptor(), [this](int client) { accept(client); });
            });
            return true;
        }
    }
    *error = "no loopback address was free for the relay: " + reason;
    return false;
}

// The caller must hold connectionsMutex. Setting done is the last thing a connection's thread
// does, so the join hardly waits. Without this, ended threads would pile up until stop().
void ExchangeRelay::pruneFinished()
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (*it->done) {
            it->thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

void ExchangeRelay::accept(int client)
{
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard<std::mutex> lock(connectionsMutex);
    pruneFinished();
    // Shared by the thread and its list entry, so the flag stays valid for the thread even if the
    // entry is moved.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Copied now, so a later change of target does not affect this connection.
    const std::uint16_t port = target;
    connections.push_back({ std::thread([this, client, port, done] {
                               // Connecting on the new thread keeps the accept loop free. If it
                               // fails, the caller's connection is simply closed.
                               const int server = connectTo(port);
                               if (server < 0)
                                   ::close(client);
                               else
                                   relayConnection(
                                       client, server, shared->stop.descriptor(), *shared, open, currentStep);
                               *done = true;
                           }),
        done });
}

// The order matters: the accept thread is joined first, so that no connection is added while the
// others are joined. Holding connectionsMutex during those joins cannot deadlock, as connection
// threads do not take it. The listener is closed last, once its loop has ended.
void ExchangeRelay::stop()
{
    shared->stop.raise();
    if (acceptThread.joinable())
        acceptThread.join();
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        for (Connection& connection : connections)
            connection.thread.join();
        connections.clear();
    }
    shared->listener.close();
}

// The swap hands each exchange out once and holds the lock briefly. An exchange still under way is
// not in the list yet and comes with a later call.
std::vector<TimedExchange> ExchangeRelay::takeExchanges()
{
    std::lock_guard<std::mutex> lock(shared->exchangesMutex);
    std::vector<TimedExchange> taken;
    taken.swap(shared->exchanges);
    return taken;
}
