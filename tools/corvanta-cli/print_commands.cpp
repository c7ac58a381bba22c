// print: an image on a card with the printing setup's options, turned into a
// job by the worker's own job building (image_job.h), so that the tool and
// the window send the same card for the same choices.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "progress_bar.h"

#include "card_sizes.h"
#include "image_job.h"

#include <QImage>
#include <QJsonObject>

namespace {

int cardSizeIndex(const CommandArguments& arguments)
{
    if (!arguments.has("--card-size"))
        return PrintableCards::DefaultIndex;
    const std::string key = arguments.value("--card-size");
    std::string list;
    const auto& sizes = PrintableCards::sizes();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (key == sizes[i].key)
            return int(i);
        list += std::string(list.empty() ? "" : ", ") + sizes[i].key;
    }
    throw UsageError("--card-size is one of " + list + ", not \"" + key + "\".");
}

Worker::ImageOptions imageOptions(const CommandArguments& arguments)
{
    Worker::ImageOptions options;
    if (arguments.has("--copies"))
        options.copies = int(parseWholeNumber(arguments.value("--copies"), 1, 9999, "--copies"));
    const PrintableCards::Size& size = PrintableCards::sizes()[std::size_t(cardSizeIndex(arguments))];
    options.imageWidth = size.imageWidth;
    options.imageHeight = size.imageHeight;
    options.colour = !arguments.has("--no-colour");
    options.resin = !arguments.has("--no-resin");
    options.overcoat = !arguments.has("--no-overcoat");
    options.highDpi = arguments.has("--600dpi");
    if (arguments.has("--glintmark"))
        options.glintmarkSlot = int(parseWholeNumber(arguments.value("--glintmark"), 1, 10, "--glintmark"));
    return options;
}

} // namespace

int runPrint(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words,
        { { "--card-size", true }, { "--copies", true }, { "--no-colour", false }, { "--no-resin", false },
            { "--no-overcoat", false }, { "--600dpi", false }, { "--glintmark", true } });
    if (arguments.positional.size() != 1)
        throw UsageError("Name one image file.");
    const std::string& path = arguments.positional.front();
    const Worker::ImageOptions options = imageOptions(arguments);
    const std::vector<std::uint8_t> bytes = readWholeFile(path);
    const QImage image = QImage::fromData(bytes.data(), int(bytes.size()));
    if (image.isNull())
        throw UsageError("\"" + path + "\" is not an image this tool can read (PNG, JPEG, BMP, GIF, ...).");
    const ImageJob job(image, options);
    if (!job.problem().isEmpty())
        throw UsageError(fromQString(job.problem()));

    Kestrum::Printer& printer = context.printer();
    ProgressBar bar("Sending the card");
    bar.watch(printer);
    context.requireExchange(
        printer.printCard(job.printOptions(), job.imageData(), Kestrum::MagData {}), "sending the card");
    // The job itself has no reply: the printer's answer to the wait tells whether it went through.
    std::string error;
    context.requireExchange(printer.waitForPrinter(error), "waiting for the card to be printed");
    const int outcome = context.printerOutcome(error);
    if (context.output.json())
        context.output.document(QJsonObject { { "file", jsonText(path) }, { "copies", options.copies },
            { "width", options.imageWidth }, { "height", options.imageHeight },
            { "done", outcome == ExitOk } });
    else if (outcome == ExitOk)
        context.output.line("Printed " + path + " (" + std::to_string(options.copies) + " "
            + (options.copies == 1 ? "copy" : "copies") + ").");
    return outcome;
}
