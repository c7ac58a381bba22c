// doctor: the walk from this computer to the printer (procedures/printer_doctor.h),
// each step printed as it is taken, and a verdict at the end.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"

#include "printer_doctor.h"

#include <QJsonObject>

namespace {

void printStep(const Output& output, const DoctorStep& step)
{
    std::string check = step.check;
    check.resize(12, ' ');
    output.line(std::string(step.ok ? "[ok]      " : "[problem] ") + check
        + printable(step.subject.empty() ? step.finding : step.subject + ": " + step.finding));
    if (!step.fix.empty())
        output.line("          fix: " + printable(step.fix));
}

// The walk for the printer the global options name, and the tool's version.
DoctorWalk walk(CommandContext& context, const std::function<void(const DoctorStep&)>& onStep)
{
    const DoctorTarget target { context.options.ipAddress, context.options.port, context.options.timeoutMs };
    DoctorWalk walk = walkToPrinter(context.comms(), target, onStep);
    walk.steps.push_back({ "version", "", true, "corvanta-cli " CORVANTA_VERSION, "" });
    if (onStep)
        onStep(walk.steps.back());
    return walk;
}

} // namespace

int runDoctor(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, {});
    if (!arguments.positional.empty())
        throw UsageError("doctor takes no arguments.");
    const Output& output = context.output;
    const DoctorWalk found = walk(context, [&output](const DoctorStep& step) {
        if (!output.json())
            printStep(output, step);
    });
    if (context.output.json()) {
        // The error member's message, and the line on stderr, say it in one sentence.
        if (!found.usable)
            complain("No printer is usable yet; the fix of each step that found a problem says what to do.");
        context.output.document(doctorDocument(found));
    } else {
        context.output.line(
            found.usable ? "A printer is usable." : "No printer is usable yet; see the fixes above.");
    }
    return found.usable ? ExitOk : ExitExchangeFailed;
}

QJsonObject doctorFindings(CommandContext& context)
{
    return doctorDocument(walk(context, {}));
}
