// glintmark upload and preview: the images the printer keeps in its Glintmark
// slots, as the window's Glintmark page handles them.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "progress_bar.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>

namespace {

// As many as the printing setup offers; the printer refuses a slot it lacks.
constexpr int SlotCount = 10;

int slotNumber(const std::string& text)
{
    return int(parseWholeNumber(text, 1, SlotCount, "The Glintmark slot"));
}

int upload(CommandContext& context, const CommandArguments& arguments)
{
    if (arguments.positional.size() != 3)
        throw UsageError("glintmark upload takes the slot and a JPEG file: glintmark upload SLOT FILE.jpg");
    const int slot = slotNumber(arguments.positional[1]);
    const std::string& path = arguments.positional[2];
    const std::vector<std::uint8_t> image = readWholeFile(path);
    Kestrum::Printer& printer = context.printer();
    ProgressBar bar("Sending the image");
    bar.watch(printer);
    std::string error;
    context.requireExchange(printer.updateGlintmark(slot, image, error), "storing the Glintmark image");
    const int outcome = context.printerOutcome(error);
    if (context.output.json())
        context.output.document(QJsonObject {
            { "slot", slot }, { "bytes", double(image.size()) }, { "done", outcome == ExitOk } });
    else if (outcome == ExitOk)
        context.output.line("Stored " + path + " in Glintmark slot " + std::to_string(slot) + ".");
    return outcome;
}

int preview(CommandContext& context, const CommandArguments& arguments)
{
    const std::string path = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    if (arguments.positional.size() != 2 || path.empty())
        throw UsageError("glintmark preview takes the slot and -o FILE.png.");
    const int slot = slotNumber(arguments.positional[1]);
    const std::unique_ptr<QSaveFile> file = openOutputFile(path);
    std::vector<std::uint8_t> bytes;
    std::string error;
    context.requireExchange(
        context.printer().getGlintmarkPreview(slot, bytes, error), "fetching the Glintmark preview");
    const int outcome = context.printerOutcome(error);
    if (bytes.empty()) {
        complain("Glintmark slot " + std::to_string(slot) + " holds no image; nothing was written.");
        return ExitPrinterError;
    }
    const QImage image = QImage::fromData(bytes.data(), int(bytes.size()));
    if (image.isNull()) {
        complain(
            "The preview of Glintmark slot " + std::to_string(slot) + " is no image; nothing was written.");
        return ExitPrinterError;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    commitOutputFile(*file, png.constData(), std::size_t(png.size()));
    if (context.output.json())
        context.output.document(QJsonObject { { "slot", slot }, { "file", jsonText(path) },
            { "width", image.width() }, { "height", image.height() } });
    else
        context.output.line("Saved the preview of Glintmark slot " + std::to_string(slot) + " to " + path
            + " (" + std::to_string(image.width()) + "x" + std::to_string(image.height()) + ").");
    return outcome;
}

} // namespace

int runGlintmark(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, { { "-o", true }, { "--output", true } });
    const std::string action = arguments.positional.empty() ? std::string() : arguments.positional.front();
    if (action == "upload" && !arguments.has("-o") && !arguments.has("--output"))
        return upload(context, arguments);
    if (action == "preview")
        return preview(context, arguments);
    throw UsageError(
        "Name the action: glintmark upload SLOT FILE.jpg, or glintmark preview SLOT -o FILE.png.");
}
