// Cost of the worker turning a picture into a card print job, per card, against
// one plain pass over the same pixels (read each pixel, write one byte), which
// is the least any job building must do. Two jobs the printing page sends:
// a CR80 card in colour with resin and overcoat from a picture of the card's
// size, and a resin-only card at 600 DPI from a picture of twice that size.
// A third builds the CR80 job from a photo of another size, so that it
// includes the scaling to the card.
#include "ratio_reporter.h"

#include "image_job.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace {

constexpr int CardWidth = 1013; // CR80 at 300 DPI
constexpr int CardHeight = 642;

// Smooth colour ramps with a dark band, so that every panel gets real work:
// ink densities vary and some pixels fall below the resin thresholds.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool band = (x / 37 + y / 23) % 5 == 0;
            line[x] = band ? qRgb(10, 12, 8) : qRgb(x * 255 / width, y * 255 / height, (x + y) % 256);
        }
    }
    return image;
}

ImageOptions colourCard()
{
    ImageOptions options;
    options.colour = true;
    options.resin = true;
    options.overcoat = true;
    return options;
}

ImageOptions resinCardAt600Dpi()
{
    ImageOptions options;
    options.colour = false;
    options.resin = true;
    options.overcoat = true;
    options.highDpi = true;
    return options;
}

void buildJob(benchmark::State& state, const QImage& source, const ImageOptions& options)
{
    for (auto _ : state) {
        const ImageJob job(source, options);
        benchmark::DoNotOptimize(job.imageData().planes[0][Kestrum::PanelK].data());
    }
    state.SetItemsProcessed(state.iterations()); // items are cards
}

// The reference: every pixel read once and one byte written for it, in a
// loop the compiler can vectorise.
void plainPass(benchmark::State& state, const QImage& source)
{
    const int width = source.width();
    const int height = source.height();
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height));
    for (auto _ : state) {
        std::uint8_t* target = out.data();
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < width; ++x)
                target[x] = std::uint8_t(255 - qRed(line[x]));
            target += width;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BuildCr80Job(benchmark::State& state)
{
    buildJob(state, picture(CardWidth, CardHeight), colourCard());
}
BENCHMARK(BuildCr80Job)->Unit(benchmark::kMillisecond);

void PlainPassCr80(benchmark::State& state)
{
    plainPass(state, picture(CardWidth, CardHeight));
}
BENCHMARK(PlainPassCr80)->Unit(benchmark::kMillisecond);

void BuildCr80JobFromPhoto(benchmark::State& state)
{
    buildJob(state, picture(1600, 1000), colourCard());
}
BENCHMARK(BuildCr80JobFromPhoto)->Unit(benchmark::kMillisecond);

void PlainPassPhoto(benchmark::State& state)
{
    plainPass(state, picture(1600, 1000));
}
BENCHMARK(PlainPassPhoto)->Unit(benchmark::kMillisecond);

void BuildResin600Job(benchmark::State& state)
{
    buildJob(state, picture(CardWidth * 2, CardHeight * 2), resinCardAt600Dpi());
}
BENCHMARK(BuildResin600Job)->Unit(benchmark::kMillisecond);

void PlainPassResin600(benchmark::State& state)
{
    plainPass(state, picture(CardWidth * 2, CardHeight * 2));
}
BENCHMARK(PlainPassResin600)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BuildCr80Job", "PlainPassCr80");
    reporter.printRatio("BuildCr80JobFromPhoto", "PlainPassPhoto");
    reporter.printRatio("BuildResin600Job", "PlainPassResin600");
    benchmark::Shutdown();
    return 0;
}
