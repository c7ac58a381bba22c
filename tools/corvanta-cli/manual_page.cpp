// corvanta-cli-manual: writes the tool's manual page from its command table,
// the same table its --help, its parser and its completion scripts read, so
// that the page names every command and option the tool has and no other.
//
//   corvanta-cli-manual VERSION EXTRA.roff > corvanta-cli.1
//
// EXTRA holds the sections the table does not (the general part of JSON
// OUTPUT, ENVIRONMENT, FILES, SEE ALSO); the documents of the commands are
// added to its JSON OUTPUT section, the examples before SEE ALSO.
#include "commands.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// Text as roff shows it: backslashes and hyphens escaped, no line starting
// with a request character.
std::string escaped(const std::string& text)
{
    std::string shown;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            shown += "\\&";
        if (c == '\\')
            shown += "\\e";
        else if (c == '-')
            shown += "\\-";
        else
            shown += c;
        lineStart = c == '\n';
    }
    return shown;
}

std::string block(const std::string& text)
{
    return ".nf\n" + escaped(text) + (text.empty() || text.back() == '\n' ? "" : "\n") + ".fi\n";
}

std::string bold(const std::string& word)
{
    return "\\fB" + escaped(word) + "\\fR";
}

// The command's help without its usage lines, which stand in the section's synopsis.
std::string commandSection(const CommandInfo& command)
{
    std::string usage = commandUsage(command);
    std::string synopsis;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t name = line.find(std::string(" ") + command.name);
        synopsis += (line.front() == ' ' && line.find("corvanta-cli") == std::string::npos)
            ? "    " + line.substr(line.find_first_not_of(' ')) + "\n"
            : line.substr(name + 1) + "\n";
    }
    return ".SS " + escaped(command.name) + "\n" + block(synopsis + "\n" + command.details);
}

std::string jsonDocuments()
{
    // Keys are not hyphenated: a reader copies them.
    std::string text = ".PP\nThe document of each command:\n.nh\n";
    for (const CommandInfo& command : commandTable())
        if (*command.json)
            text += ".TP\n" + bold(command.name) + "\n" + escaped(command.json) + "\n";
    return text + ".hy\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "Usage: corvanta-cli-manual VERSION EXTRA.roff\n";
        return 2;
    }
    std::ifstream extraFile(argv[2]);
    const std::string extra((std::istreambuf_iterator<char>(extraFile)), std::istreambuf_iterator<char>());
    if (!extraFile) {
        std::cerr << "corvanta-cli-manual: cannot read " << argv[2] << "\n";
        return 1;
    }

    std::string page = ".TH CORVANTA-CLI 1 \"\" \"corvanta-cli " + std::string(argv[1])
        + "\" \"User Commands\"\n"
        + ".SH NAME\ncorvanta-cli \\- service work on Kestrum card printers from scripts\n" + ".SH SYNOPSIS\n"
        + block("corvanta-cli [PRINTER] [OPTIONS] COMMAND [ARGUMENTS]\ncorvanta-cli help COMMAND\n")
        + ".SH DESCRIPTION\n" + block(toolDescription() + "\n" + printerAndOptionsHelp()) + ".SH COMMANDS\n";
    for (const CommandInfo& command : commandTable())
        page += commandSection(command);
    page += ".PP\nEvery command takes the PRINTER options and the options above.\n";
    page += ".SH \"EXIT STATUS\"\n" + block(exitStatusHelp());

    // The commands' documents close the JSON OUTPUT section of the extra
    // text; the examples come before SEE ALSO, where a reader looks for them.
    std::string rest = extra;
    const std::string jsonHeading = ".SH \"JSON OUTPUT\"\n";
    const std::size_t json = rest.find(jsonHeading);
    if (json != std::string::npos) {
        const std::size_t next = rest.find("\n.SH ", json + jsonHeading.size());
        const std::size_t at = next == std::string::npos ? rest.size() : next + 1;
        rest.insert(at, jsonDocuments());
    } else {
        rest = jsonHeading + jsonDocuments() + rest;
    }
    const std::string examples = ".SH EXAMPLES\n" + block(examplesHelp());
    const std::size_t seeAlso = rest.find(".SH \"SEE ALSO\"");
    if (seeAlso == std::string::npos)
        rest += examples;
    else
        rest.insert(seeAlso, examples);
    std::cout << page << rest;
    return std::cout.flush() ? 0 : 1;
}
