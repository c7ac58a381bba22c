// print: an image on a card with the printing setup's options, turned into a
// job by the job building the window uses (image_job.h) and run by the same
// card job procedure, so that the tool and the window send the same card for
// the same choices and say the same of how it ended.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "tool_sink.h"

#include "card_job_wait.h"
#include "card_sizes.h"
#include "image_job.h"
#include "image_print_operation.h"
#include "prepared_commands.h"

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

// --PANEL or --no-PANEL, or `otherwise` with neither.
bool panelChosen(const CommandArguments& arguments, const std::string& panel, bool otherwise)
{
    const bool on = arguments.has("--" + panel);
    const bool off = arguments.has("--no-" + panel);
    if (on && off)
        throw UsageError("--" + panel + " and --no-" + panel + " contradict each other; give one of them.");
    return on || (!off && otherwise);
}

ImageOptions imageOptions(const CommandArguments& arguments)
{
    // Only the number is read here: which numbers the printer takes is the
    // image print operation's to say.
    ImageOptions options;
    if (arguments.has("--copies"))
        options.copies = int(parseWholeNumber(arguments.value("--copies"), 0, 1000000, "--copies"));
    const PrintableCards::Size& size = PrintableCards::sizes()[std::size_t(cardSizeIndex(arguments))];
    options.imageWidth = size.imageWidth;
    options.imageHeight = size.imageHeight;
    // Unless asked for, the panels the Setup page starts with.
    options.colour = !arguments.has("--no-colour");
    options.resin = panelChosen(arguments, "resin", options.resin);
    options.overcoat = panelChosen(arguments, "overcoat", options.overcoat);
    options.highDpi = arguments.has("--600dpi");
    if (arguments.has("--glintmark"))
        options.glintmarkSlot
            = int(parseWholeNumber(arguments.value("--glintmark"), 0, 1000000, "--glintmark"));
    return options;
}

} // namespace

int runPrint(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (arguments.positional.size() != 1)
        throw UsageError("Name one image file.");
    const std::string& path = arguments.positional.front();
    const ImageOptions options = imageOptions(arguments);
    // What can be refused without the printer is refused before it is
    // contacted; then again with what the printer says of itself.
    const QString file = filePath(path);
    refuseUnlessReady(prepareImagePrint(file, options, PrinterFacts {}));
    const Prepared<ImagePrint> prepared = prepareImagePrint(file, options, readPrinterFacts(context));
    refuseUnlessReady(prepared);
    const ImageJob job(prepared.request.image, prepared.request.options);
    if (!job.problem().isEmpty())
        throw UsageError(fromQString(job.problem()));

    ToolSink sink(context.output, "Sending the card");
    const CardJobResult result = runCardJob(context.printer(), CardJobKind::Image, job.printOptions(),
        job.imageData(), Kestrum::MagData {}, options.copies, sink);
    const int status = context.procedureOutcome(result, "printing the card");
    if (context.output.json())
        context.output.document(QJsonObject { { "file", jsonText(path) }, { "copies", options.copies },
            { "width", options.imageWidth }, { "height", options.imageHeight },
            { "done", status == ExitOk } });
    else if (status == ExitOk)
        context.output.line("Printed " + path + " (" + std::to_string(options.copies) + " "
            + (options.copies == 1 ? "copy" : "copies") + ").");
    return status;
}
