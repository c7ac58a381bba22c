// Cost of laying out a two-sided colour card job in memory, against copying
// the same number of bytes with memcpy; and of sending it with printCard over
// loopback TCP, against a bare socket copy of the same frame to the same peer.
// The job is what the worker sends for a CR80 card: 1013 x 642 pixels, y, m
// and c at one byte per pixel and k at one bit per pixel, on both sides.
#include "loopback_peer.h"
#include "ratio_reporter.h"

#include <veracomms/veracomms.h>

#include "ethernet_session.h"
#include "session.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Width = 1013;
constexpr int Height = 642;

// printCardToMem never touches the session; it only has to exist.
class UnusedSession : public Kestrum::Session {
public:
    bool read(char*, int) override { return false; }
    bool write(const char*, int) override { return false; }
    bool setReadTimeout(unsigned) override { return true; }
    bool setWriteTimeout(unsigned) override { return true; }
    bool isOpen() const override { return true; }
};

struct TwoSidedJob {
    Kestrum::KeyValStore colourPanel { { "height", "642" }, { "resolution", "300" }, { "width", "1013" } };
    Kestrum::SideOptions side;
    Kestrum::PrintOptions options;
    Kestrum::ImageData images;
    Kestrum::MagData mag;

    TwoSidedJob()
    {
        options.cardOptions = { { "copies", "1" }, { "image-height", "642" }, { "image-width", "1013" } };
        for (int slot : { Kestrum::PanelY, Kestrum::PanelM, Kestrum::PanelC, Kestrum::PanelK })
            side.panelOptions[slot] = &colourPanel;
        options.sides = { &side, &side };
        for (auto& planes : images.planes) {
            for (int slot : { Kestrum::PanelY, Kestrum::PanelM, Kestrum::PanelC }) {
                planes[slot].resize(std::size_t(Width) * Height);
                for (std::size_t i = 0; i < planes[slot].size(); ++i)
                    planes[slot][i] = static_cast<std::uint8_t>(i * 31 + slot);
            }
            planes[Kestrum::PanelK].assign(std::size_t((Width + 7) / 8) * Height, 0x5A);
        }
    }

    std::size_t payloadSize() const
    {
        std::size_t size = 0;
        for (const auto& planes : images.planes)
            for (const auto& plane : planes)
                size += plane.size();
        return size;
    }
};

void PrintCardToMem(benchmark::State& state)
{
    const TwoSidedJob job;
    Kestrum::Printer printer(std::make_unique<UnusedSession>());
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear(); // keeps the capacity, as the memcpy reference keeps its buffer
        printer.printCardToMem(job.options, job.images, job.mag, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(job.payloadSize()));
}
BENCHMARK(PrintCardToMem)->Unit(benchmark::kMillisecond);

void MemcpyReference(benchmark::State& state)
{
    const TwoSidedJob job;
    const std::size_t size = job.payloadSize();
    std::vector<std::uint8_t> source(size, 0x33);
    std::vector<std::uint8_t> target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(MemcpyReference)->Unit(benchmark::kMillisecond);

// printCard reads no reply, so the peer answers each job with one byte that
// both sides wait for: every iteration is one whole job on the wire.
struct JobOverLoopback {
    JobOverLoopback()
    {
        Kestrum::Printer framer(std::make_unique<UnusedSession>());
        framer.printCardToMem(job.options, job.images, job.mag, frame);
        peer = std::make_unique<loopback::Peer>(frame.size(), std::vector<std::uint8_t>(1, 0x06));
    }
    TwoSidedJob job;
    std::vector<std::uint8_t> frame;
    std::unique_ptr<loopback::Peer> peer;
};

void PrintCardOverLoopback(benchmark::State& state)
{
    JobOverLoopback loop;
    Kestrum::Comms comms; // marks the socket layer ready
    auto session = std::make_unique<Kestrum::EthernetSession>(
        "127.0.0.1", static_cast<Kestrum::Port>(loop.peer->port));
    Kestrum::EthernetSession* wire = session.get();
    Kestrum::Printer printer(std::move(session));
    wire->setReadTimeout(30000);
    for (auto _ : state) {
        char acknowledgement = 0;
        if (!printer.printCard(loop.job.options, loop.job.images, loop.job.mag)
            || !wire->read(&acknowledgement, 1))
            state.SkipWithError("printCard failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(loop.frame.size()));
}
BENCHMARK(PrintCardOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void SocketCopyReference(benchmark::State& state)
{
    JobOverLoopback loop;
    loopback::BareClient client(loop.peer->port);
    std::vector<std::uint8_t> acknowledgement;
    for (auto _ : state)
        if (!client.exchange(loop.frame, acknowledgement, 1))
            state.SkipWithError("socket copy failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(loop.frame.size()));
}
BENCHMARK(SocketCopyReference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("PrintCardToMem", "MemcpyReference");
    reporter.printRatio("PrintCardOverLoopback/real_time", "SocketCopyReference/real_time");
    benchmark::Shutdown();
    return 0;
}
