// The tool's commands. Each takes the words after its name and returns the
// exit status; usage problems and failed exchanges are thrown (exit_status.h).
#pragma once

#include "command_line.h"

#include <QJsonObject>

#include <string>
#include <vector>

class CommandContext;

using Words = std::vector<std::string>;
using CommandRunner = int (*)(CommandContext& context, const Words& words);

// What the words after a command's name are, for the completion scripts.
enum class CommandArgumentKind {
    None, // nothing, or nothing to complete (addresses, texts)
    Files,
    SettingKeys,
    SettingAssignments, // KEY=VALUE
    Choices, // the first word is one of `choices`
    SubcommandThenFile, // one of `choices`, then for "upload" a slot and a file
    Commands, // the name of another command
};

// One command: its help, its options and what its arguments are. The parser,
// the help, the manual page and the completion scripts all read this one
// table, so none of them can know an option the others do not.
struct CommandInfo {
    const char* name;
    const char* synopsis; // arguments after the name; alternatives on lines of their own
    const char* summary; // one line for the command list
    const char* details; // the rest of the command's --help
    CommandRunner run;
    std::vector<OptionSpec> options; // every option the command takes
    CommandArgumentKind arguments;
    const char* choices; // for Choices and SubcommandThenFile
    const char* json; // what --json writes, for the manual page; empty for none
};

const std::vector<CommandInfo>& commandTable();
const CommandInfo* findCommand(const std::string& name);

std::string toolUsage(); // the whole --help of the tool
std::string shortUsage(); // the usage line and where to read more
// "Unknown command "X"." and the nearest command's name when one is close.
std::string unknownCommandSentence(const std::string& name);
std::string commandUsage(const CommandInfo& command); // "Usage: corvanta-cli NAME SYNOPSIS", a line each
std::string commandHelp(const CommandInfo& command);
// The parts of the tool's help, for the manual page.
std::string toolDescription(); // what the tool does, up to the option lists
std::string printerAndOptionsHelp(); // the PRINTER and Options blocks
std::string exitStatusHelp(); // the lines under "Exit status:"
std::string examplesHelp(); // the lines under "Examples:"

// query_commands.cpp
int runList(CommandContext& context, const Words& words);
int runInfo(CommandContext& context, const Words& words);
int runStatus(CommandContext& context, const Words& words);
int runSensors(CommandContext& context, const Words& words);
// settings_commands.cpp
int runGet(CommandContext& context, const Words& words);
int runSet(CommandContext& context, const Words& words);
int runLimits(CommandContext& context, const Words& words);
// backup_commands.cpp
int runBackup(CommandContext& context, const Words& words);
int runRestore(CommandContext& context, const Words& words);
// transfer_commands.cpp
int runReport(CommandContext& context, const Words& words);
int runSendPrn(CommandContext& context, const Words& words);
int runUpdateSoftware(CommandContext& context, const Words& words);
// mag_commands.cpp
int runMagRead(CommandContext& context, const Words& words);
int runMagWrite(CommandContext& context, const Words& words);
// device_commands.cpp
int runMoveCard(CommandContext& context, const Words& words);
int runPowerDown(CommandContext& context, const Words& words);
int runRestart(CommandContext& context, const Words& words);
int runRestoreSettings(CommandContext& context, const Words& words);
// doctor_command.cpp
int runDoctor(CommandContext& context, const Words& words);
// The doctor's walk for the selected printer, printing nothing: {"steps", "usable"}
// as "doctor --json" writes them.
QJsonObject doctorFindings(CommandContext& context);
// support_bundle_command.cpp
int runSupportBundle(CommandContext& context, const Words& words);
// service_commands.cpp
int runClearError(CommandContext& context, const Words& words);
int runTestPrint(CommandContext& context, const Words& words);
int runCalibrateDye(CommandContext& context, const Words& words);
int runLanguage(CommandContext& context, const Words& words);
// print_commands.cpp
int runPrint(CommandContext& context, const Words& words);
// glintmark_commands.cpp
int runGlintmark(CommandContext& context, const Words& words);
// wifi_commands.cpp
int runWifi(CommandContext& context, const Words& words);
// fleet_commands.cpp
int runScan(CommandContext& context, const Words& words);
int runInventory(CommandContext& context, const Words& words);
int runDiff(CommandContext& context, const Words& words);
bool asksForFleet(const Words& words); // update-software --fleet
int runUpdateSoftwareFleet(CommandContext& context, const Words& words);
// completion.cpp
int runCompletion(CommandContext& context, const Words& words);
