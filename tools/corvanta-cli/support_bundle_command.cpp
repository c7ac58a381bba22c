// support-bundle: one file a technician saves and sends support by their own
// means, from which support sees the printer the technician saw (see
// support_bundles/support_bundle.h). The tool sends nothing anywhere.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "files.h"
#include "tool_sink.h"

#include "support_bundle_collect.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject bundleDocument(const std::string& path, const SupportBundleResult& result)
{
    return QJsonObject { { "file", jsonText(path) }, { "bytes", double(result.bundle.size()) },
        { "files", bundleFilesJson(result.entries) }, { "left-out", leftOutJson(result.leftOut) } };
}

} // namespace

int runSupportBundle(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    if (!arguments.positional.empty())
        throw UsageError("support-bundle takes no arguments; name the file with -o FILE.");
    std::string path = arguments.has("-o") ? arguments.value("-o") : arguments.value("--output");
    // The bundle names the printer's serials and network: owner only, as a backup.
    std::unique_ptr<SavedOutput> file;
    if (!path.empty())
        file = std::make_unique<SavedOutput>(path, FileAccess::OwnerOnly, context.output.json());

    // The doctor walks first: once this run holds the printer open, the walk
    // would find the tool itself among the device's holders.
    SupportBundleRequest request;
    request.program = QStringLiteral("corvanta-cli " CORVANTA_VERSION);
    // --record: the recording of this very run, as far as it got.
    request.recordingFile = QString::fromStdString(context.options.recordFile);
    request.doctor = QJsonDocument(doctorFindings(context)).toJson(QJsonDocument::Indented);

    ToolSink sink(context.output, "Receiving the report");
    const SupportBundleResult result = collectSupportBundle(context.printer(), sink, request);
    if (!result.succeeded())
        return context.procedureOutcome(result, "collecting the support bundle");
    if (!file) {
        path = fromQString(supportBundleFileName(result.serial, QDateTime::currentDateTimeUtc()));
        file = std::make_unique<SavedOutput>(path, FileAccess::OwnerOnly, context.output.json());
    }
    file->commit(result.bundle.constData(), std::size_t(result.bundle.size()));
    for (const auto& [name, reason] : result.leftOut)
        complain("Left " + fromQString(name) + " out of the bundle: " + fromQString(reason));
    if (file->isStandardOutput())
        return context.procedureOutcome(result, "collecting the support bundle");
    if (context.output.json())
        context.output.document(
            CommandContext::withStoredError(bundleDocument(path, result), result.record.text.toStdString()));
    else
        context.output.line(
            fromQString(supportBundleSavedSentence(QString::fromStdString(path), result.bundle.size())));
    return context.procedureOutcome(result, "collecting the support bundle");
}
