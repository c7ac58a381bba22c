// Exchanges over loopback TCP against bare socket exchanges of the same bytes
// on the same loopback: a readSettings of 40 keys answered by the simulated
// printer, a 100 MiB software update sent to it, and a 100 MiB reply payload
// received from a plain peer. Before the benchmarks it prints how much memory
// a 100 MiB updateSoftware takes above the process's baseline, with the
// simulated printer in a child process so that only the caller is measured.
#include "loopback_peer.h"
#include "ratio_reporter.h"

#include "envelope.h"
#include "ethernet_session.h"
#include "simulator.h"

#include <veracomms/veracomms.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t SettingsKeys = 40;
constexpr std::size_t BigPayload = 100 * 1024 * 1024;

Kestrum::Port portOf(std::uint16_t port)
{
    return static_cast<Kestrum::Port>(port);
}

// A raw software image: not starting with '<', so it is framed by the library.
std::vector<std::uint8_t> softwareImage()
{
    std::vector<std::uint8_t> image(BigPayload);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
    image[0] = 0x7F;
    return image;
}

struct SimulatedPrinter {
    SimulatedPrinter()
    {
        if (!simulator.start())
            std::abort();
        for (const auto& entry : simulator.settings())
            if (keys.size() < SettingsKeys)
                keys.emplace(entry.first, "");
    }
    printersim::Simulator simulator;
    Kestrum::KeyValStore keys;
};

SimulatedPrinter& simulated()
{
    static SimulatedPrinter printer;
    return printer;
}

// A printer on a counting session, so that the bare reference can move the same bytes.
struct CountedPrinter {
    explicit CountedPrinter(std::uint16_t port)
    {
        auto inner = std::make_unique<Kestrum::EthernetSession>("127.0.0.1", portOf(port));
        if (!inner->isOpen())
            std::abort();
        auto counting = std::make_unique<loopback::CountingSession>(std::move(inner));
        counter = counting.get();
        printer = std::make_unique<Kestrum::Printer>(std::move(counting));
    }
    Kestrum::Comms comms; // marks the socket layer ready
    loopback::CountingSession* counter = nullptr;
    std::unique_ptr<Kestrum::Printer> printer;
};

// Bytes of one exchange as the library moved them, measured once.
struct ExchangeSize {
    std::size_t request = 0;
    std::size_t reply = 0;
};

ExchangeSize readSettingsSize()
{
    static const ExchangeSize size = [] {
        CountedPrinter counted(simulated().simulator.tcpPort());
        Kestrum::KeyValStore settings = simulated().keys;
        std::string error;
        if (!counted.printer->readSettings(settings, error, 0))
            std::abort();
        return ExchangeSize { counted.counter->bytesWritten, counted.counter->bytesRead };
    }();
    return size;
}

ExchangeSize updateSoftwareSize()
{
    static const ExchangeSize size = [] {
        CountedPrinter counted(simulated().simulator.tcpPort());
        std::string error;
        if (!counted.printer->updateSoftware(std::vector<std::uint8_t>(16, 0x7F), error, nullptr))
            std::abort();
        simulated().simulator.clearJournal();
        return ExchangeSize { counted.counter->bytesWritten + BigPayload - 16, counted.counter->bytesRead };
    }();
    return size;
}

// freshBuffer: receive every reply into a newly allocated vector, as a
// command hands its caller, rather than into one kept from the last time.
void bareExchanges(benchmark::State& state, ExchangeSize size, bool freshBuffer = false,
    loopback::Peer::Placement placement = loopback::Peer::Placement::AnyProcessor)
{
    loopback::Peer peer(size.request, std::vector<std::uint8_t>(size.reply, 0x3C), placement);
    loopback::BareClient client(peer.port);
    const std::vector<std::uint8_t> request(size.request, 0x3C);
    std::vector<std::uint8_t> reply;
    for (auto _ : state) {
        if (freshBuffer)
            std::vector<std::uint8_t>().swap(reply);
        if (!client.exchange(request, reply, size.reply))
            state.SkipWithError("bare exchange failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size.request + size.reply));
}

void ReadSettings40(benchmark::State& state)
{
    CountedPrinter counted(simulated().simulator.tcpPort());
    std::string error;
    // readSettings empties the values before it asks, so one map serves
    // every round, as it does a caller that polls the same keys.
    Kestrum::KeyValStore settings = simulated().keys;
    for (auto _ : state) {
        if (!counted.printer->readSettings(settings, error, 0))
            state.SkipWithError("readSettings failed");
    }
    simulated().simulator.clearJournal();
}
BENCHMARK(ReadSettings40)->Unit(benchmark::kMicrosecond);

// The same request answered at once by a plain peer with the reply the
// simulated printer would give: the library's own part of the exchange.
void ReadSettings40ToPlainPeer(benchmark::State& state)
{
    Kestrum::Command reply;
    pugi::xml_node response = reply.root().append_child("get-response");
    for (const auto& entry : simulated().keys) {
        pugi::xml_node param = response.append_child("param");
        param.append_attribute("id") = entry.first.c_str();
        param.text().set(simulated().simulator.setting(entry.first).c_str());
    }
    std::vector<std::uint8_t> replyFrame;
    Kestrum::appendFrame(reply, replyFrame);
    loopback::Peer peer(readSettingsSize().request, replyFrame, loopback::Peer::Placement::Apart);
    CountedPrinter counted(peer.port);
    std::string error;
    Kestrum::KeyValStore settings = simulated().keys;
    for (auto _ : state) {
        if (!counted.printer->readSettings(settings, error, 0) || settings.begin()->second.empty())
            state.SkipWithError("readSettings failed");
    }
}
BENCHMARK(ReadSettings40ToPlainPeer)->Unit(benchmark::kMicrosecond);

void BareRoundTripReference(benchmark::State& state)
{
    bareExchanges(state, readSettingsSize(), false, loopback::Peer::Placement::Apart);
}
BENCHMARK(BareRoundTripReference)->Unit(benchmark::kMicrosecond);

void UpdateSoftware100MiB(benchmark::State& state)
{
    const std::vector<std::uint8_t> image = softwareImage();
    CountedPrinter counted(simulated().simulator.tcpPort());
    std::string error;
    for (auto _ : state) {
        if (!counted.printer->updateSoftware(image, error, nullptr) || !error.empty())
            state.SkipWithError("updateSoftware failed");
        // The simulator journals every payload; keep it from piling up.
        state.PauseTiming();
        simulated().simulator.clearJournal();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.size()));
}
BENCHMARK(UpdateSoftware100MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same update to a plain peer that answers at once: the library's own
// part of the exchange, without the simulator's installing.
void UpdateSoftware100MiBToPlainPeer(benchmark::State& state)
{
    const std::vector<std::uint8_t> image = softwareImage();
    Kestrum::Command reply;
    reply.root().append_child("update-software-response");
    std::vector<std::uint8_t> replyFrame;
    Kestrum::appendFrame(reply, replyFrame);
    const ExchangeSize size = updateSoftwareSize();
    loopback::Peer peer(size.request, replyFrame);
    CountedPrinter counted(peer.port);
    std::string error;
    for (auto _ : state)
        if (!counted.printer->updateSoftware(image, error, nullptr))
            state.SkipWithError("updateSoftware failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(image.size()));
}
BENCHMARK(UpdateSoftware100MiBToPlainPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BareSend100MiBReference(benchmark::State& state)
{
    bareExchanges(state, updateSoftwareSize());
}
BENCHMARK(BareSend100MiBReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The get-report request and a reply frame carrying 100 MiB.
struct ReportExchange {
    ReportExchange()
    {
        Kestrum::Command request;
        request.root().append_child("get-report");
        Kestrum::appendFrame(request, requestFrame);
        Kestrum::Command reply;
        reply.root().append_child("get-report-response");
        reply.payload = softwareImage();
        Kestrum::appendFrame(reply, replyFrame);
    }
    std::vector<std::uint8_t> requestFrame;
    std::vector<std::uint8_t> replyFrame;
};

const ReportExchange& reportExchange()
{
    static const ReportExchange exchange;
    return exchange;
}

void GetReport100MiB(benchmark::State& state)
{
    const ReportExchange& exchange = reportExchange();
    loopback::Peer peer(exchange.requestFrame.size(), exchange.replyFrame);
    CountedPrinter counted(peer.port);
    std::vector<std::uint8_t> report;
    std::string error;
    for (auto _ : state)
        if (!counted.printer->getReport(report, error) || report.size() != BigPayload)
            state.SkipWithError("getReport failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(BigPayload));
}
BENCHMARK(GetReport100MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BareReceive100MiBReference(benchmark::State& state)
{
    const ReportExchange& exchange = reportExchange();
    bareExchanges(state, ExchangeSize { exchange.requestFrame.size(), exchange.replyFrame.size() });
}
BENCHMARK(BareReceive100MiBReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BareReceive100MiBFreshBufferReference(benchmark::State& state)
{
    const ReportExchange& exchange = reportExchange();
    bareExchanges(state, ExchangeSize { exchange.requestFrame.size(), exchange.replyFrame.size() }, true);
}
BENCHMARK(BareReceive100MiBFreshBufferReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Kilobytes of a "VmRSS:"-style line of /proc/self/status.
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::stol(line.substr(length));
    return -1;
}

// Runs a server in a child process until the parent closes the pipe; returns
// its port, 0 on failure. serve starts the server and returns its port; what
// it builds lives until the child ends.
std::uint16_t startServerProcess(pid_t& child, int& keepAlive, const std::function<std::uint16_t()>& serve)
{
    int portPipe[2];
    int lifePipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(lifePipe) != 0)
        return 0;
    child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        ::close(lifePipe[1]);
        const std::uint16_t port = serve();
        if (::write(portPipe[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        char byte;
        while (::read(lifePipe[0], &byte, 1) > 0) { }
        ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(lifePipe[0]);
    std::uint16_t port = 0;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port)
        port = 0;
    ::close(portPipe[0]);
    keepAlive = lifePipe[1];
    return port;
}

// Peak resident memory of one exchange above what the process held before
// it, against the payload size, with the peer in a child process so that only
// the caller is measured.
void printPeakMemory(const char* what, const std::function<std::uint16_t()>& serve,
    const std::function<bool(std::uint16_t port)>& exchange)
{
    pid_t child = -1;
    int keepAlive = -1;
    const std::uint16_t port = startServerProcess(child, keepAlive, serve);
    if (port == 0) {
        std::printf("peak memory of %s: not measured (no peer)\n", what);
        return;
    }
    std::ofstream("/proc/self/clear_refs") << "5"; // restart the peak from here
    const long baseline = statusKiB("VmRSS:");
    const bool done = exchange(port);
    const long peak = statusKiB("VmHWM:");
    const double payloadKiB = BigPayload / 1024.0;
    std::printf(
        "peak memory of %s: %.1f MiB above a baseline of %.1f MiB = %.3f x the payload (limit 1.2)%s\n", what,
        (peak - baseline) / 1024.0, baseline / 1024.0, (peak - baseline) / payloadKiB,
        done ? "" : " -- the exchange FAILED");
    ::close(keepAlive);
    int status = 0;
    ::waitpid(child, &status, 0);
}

void printMemory()
{
    // The update is sent straight from the caller's buffer: beyond the file
    // itself it should take little more than the framing text.
    printPeakMemory(
        "a 100 MiB updateSoftware",
        [] {
            static printersim::Simulator simulator;
            return simulator.start() ? simulator.tcpPort() : std::uint16_t(0);
        },
        [](std::uint16_t port) {
            const std::vector<std::uint8_t> file = softwareImage();
            Kestrum::Comms comms;
            auto printer = comms.getEthernetPrinter("127.0.0.1", portOf(port));
            std::string error;
            return printer && printer->updateSoftware(file, error, nullptr) && error.empty();
        });
    // The report's room grows as it arrives rather than as announced.
    printPeakMemory(
        "a 100 MiB getReport",
        [] {
            const ReportExchange& exchange = reportExchange();
            static loopback::Peer peer(exchange.requestFrame.size(), exchange.replyFrame);
            return peer.port;
        },
        [](std::uint16_t port) {
            Kestrum::Comms comms;
            auto printer = comms.getEthernetPrinter("127.0.0.1", portOf(port));
            std::vector<std::uint8_t> report;
            std::string error;
            return printer && printer->getReport(report, error) && report.size() == BigPayload;
        });
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Before any thread exists in this process, so the fork is clean.
    printMemory();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printCpuRatio("ReadSettings40", "BareRoundTripReference");
    reporter.printRatio("ReadSettings40", "BareRoundTripReference");
    reporter.printCpuRatio("ReadSettings40ToPlainPeer", "BareRoundTripReference");
    reporter.printRatio("ReadSettings40ToPlainPeer", "BareRoundTripReference");
    // Names as the library spells them for a minimum time and real time.
    const auto big = [](const char* name) { return std::string(name) + "/min_time:3.000/real_time"; };
    reporter.printRatio(big("UpdateSoftware100MiB"), big("BareSend100MiBReference"));
    reporter.printRatio(big("UpdateSoftware100MiBToPlainPeer"), big("BareSend100MiBReference"));
    reporter.printRatio(big("GetReport100MiB"), big("BareReceive100MiBReference"));
    reporter.printRatio(big("GetReport100MiB"), big("BareReceive100MiBFreshBufferReference"));
    benchmark::Shutdown();
    return 0;
}
