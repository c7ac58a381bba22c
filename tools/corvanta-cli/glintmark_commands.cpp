// glintmark upload and preview: the images the printer keeps in its Glintmark
// slots, as the window's Glintmark page handles them.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "glintmark_upload_operation.h"
#include "progress_bar.h"
#include "setting_exchange.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>

#include <limits>

namespace {

// Any number: which slots exist is the printer's to say (glintmarkSlotProblem).
int slotNumber(const std::string& text)
{
    return int(parseWholeNumber(
        text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "The Glintmark slot"));
}

// The picture checked without the slot. The decoder's own complaints about a
// damaged picture would be a second, rawer line beside the refusal that
// already says what is wrong.
Prepared<GlintmarkUpload> preparedPicture(int slot, const std::string& path)
{
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Prepared<GlintmarkUpload> upload = prepareGlintmarkUpload(slot, filePath(path), {});
    qInstallMessageHandler(previous);
    return upload;
}

int upload(CommandContext& context, const CommandArguments& arguments)
{
    if (arguments.positional.size() != 3)
        throw UsageError("glintmark upload takes the slot and a JPEG file: glintmark upload SLOT FILE.jpg");
    const int slot = slotNumber(arguments.positional[1]);
    const std::string& path = arguments.positional[2];
    // The picture is checked before the printer is contacted, the slot once
    // the printer said how many it has.
    const Prepared<GlintmarkUpload> upload = preparedPicture(slot, path);
    if (!upload.ready())
        throw UsageError(fromQString(upload.refusal));
    std::string error;
    const PrinterFacts facts = printerFactsFrom(readSettings(context, factKeys(), error));
    const QString slotProblem = glintmarkSlotProblem(slot, facts);
    if (!slotProblem.isEmpty())
        throw UsageError(fromQString(slotProblem));
    // The printer shows an empty slot's preview as it shows a filled one's:
    // every upload may replace an image, so every upload asks.
    context.confirm("glintmark upload", "replaces any image in Glintmark slot " + std::to_string(slot));
    const std::vector<std::uint8_t> image(upload.request.image.begin(), upload.request.image.end());
    Kestrum::Printer& printer = context.printer();
    ProgressBar bar(context.output, "Sending the image");
    bar.watch(printer);
    error.clear();
    context.requireExchange(printer.updateGlintmark(slot, image, error), "storing the Glintmark image");
    const int outcome = context.commandOutcome(error);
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
    SavedOutput file(path, FileAccess::Shared, context.output.json());
    std::string error;
    // The printer's answer for a slot it lacks is an error and an empty
    // preview; the slot is checked as an upload's is, before asking.
    const QString slotProblem
        = glintmarkSlotProblem(slot, printerFactsFrom(readSettings(context, factKeys(), error)));
    if (!slotProblem.isEmpty())
        throw Refusal(fromQString(slotProblem));
    std::vector<std::uint8_t> bytes;
    error.clear();
    context.requireExchange(
        context.printer().getGlintmarkPreview(slot, bytes, error), "fetching the Glintmark preview");
    const int outcome = context.commandOutcome(error);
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
    file.commit(png.constData(), std::size_t(png.size()));
    if (file.isStandardOutput())
        return outcome;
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
    const CommandArguments arguments = context.arguments(words);
    const std::string action = arguments.positional.empty() ? std::string() : arguments.positional.front();
    if (action == "upload" && !arguments.has("-o") && !arguments.has("--output"))
        return upload(context, arguments);
    if (action == "preview")
        return preview(context, arguments);
    throw UsageError(
        "Name the action: glintmark upload SLOT FILE.jpg, or glintmark preview SLOT -o FILE.png.");
}
