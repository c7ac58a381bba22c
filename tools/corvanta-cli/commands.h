// The tool's commands. Each takes the words after its name and returns the
// exit status; usage problems and failed exchanges are thrown (exit_status.h).
#pragma once

#include <string>
#include <vector>

class CommandContext;

using Words = std::vector<std::string>;
using CommandRunner = int (*)(CommandContext& context, const Words& words);

struct CommandInfo {
    const char* name;
    const char* synopsis; // arguments after the name
    const char* summary; // one line for the command list
    const char* details; // the rest of the command's --help
    CommandRunner run;
};

const std::vector<CommandInfo>& commandTable();
const CommandInfo* findCommand(const std::string& name);

std::string toolUsage(); // the whole --help of the tool
std::string shortUsage(); // the usage line and where to read more
// "Unknown command "X"." and the nearest command's name when one is close.
std::string unknownCommandSentence(const std::string& name);
std::string commandUsage(const CommandInfo& command); // "Usage: corvanta-cli NAME SYNOPSIS"
std::string commandHelp(const CommandInfo& command);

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
