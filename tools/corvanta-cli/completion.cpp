// completion SHELL: the shell completion scripts, written from the command
// table and from what the tool knows of its arguments (setting keys, card
// sizes), so that bash, zsh and fish complete the same words and none of them
// falls behind the tool.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "setting_catalogue.h"

#include "card_sizes.h"

#include <cstring>
#include <map>

namespace {

// What the words after a command are.
enum class Arguments { None, Files, SettingKeys, SettingAssignments, Choices, SubcommandThenFile };

struct CommandCompletion {
    const char* name;
    Arguments arguments;
    const char* choices; // for Choices and SubcommandThenFile: the first word's choices
    const char* options; // the command's own options
};

const CommandCompletion Completions[] = {
    { "get", Arguments::SettingKeys, "", "" },
    { "set", Arguments::SettingAssignments, "", "--dry-run" },
    { "limits", Arguments::SettingKeys, "", "" },
    { "sensors", Arguments::None, "", "--watch --count" },
    { "backup", Arguments::None, "", "-o --output" },
    { "restore", Arguments::Files, "", "--dry-run --other-printer --network" },
    { "report", Arguments::None, "", "-o --output" },
    { "send-prn", Arguments::Files, "", "" },
    { "update-software", Arguments::Files, "", "--force --allow-older --reinstall --wait" },
    { "mag-read", Arguments::None, "", "--jis2" },
    { "mag-write", Arguments::None, "", "--track1 --track2 --track3 --jis2 --no-sentinels --coercivity" },
    { "print", Arguments::Files, "",
        "--card-size --copies --no-colour --no-resin --no-overcoat --600dpi --glintmark" },
    { "test-print", Arguments::Choices, "setup skew", "" },
    { "clear-error", Arguments::Choices, "retry cancel", "" },
    { "language", Arguments::Choices, "en fr de it pl pt ro es", "" },
    { "move-card", Arguments::Choices, "initialise standby contact contactless flip eject", "" },
    { "glintmark", Arguments::SubcommandThenFile, "upload preview", "-o --output" },
    { "wifi", Arguments::Choices, "list status join join-hidden leave", "--password-stdin" },
    { "completion", Arguments::Choices, "bash zsh fish", "" },
    { "help", Arguments::Choices, "", "" },
};

constexpr const char* GlobalOptionWords
    = "--usb --ip --port --json --quiet --verbose --yes --timeout --trace --help --version";
constexpr const char* OptionsWithValues = "--usb --ip --port --timeout --trace -o --output --count --copies "
                                          "--glintmark --track1 --track2 --track3 --card-size --coercivity";
constexpr const char* Coercivities = "high mid low";

std::string commandNames()
{
    std::string names = "help";
    for (const CommandInfo& command : commandTable())
        names += " " + std::string(command.name);
    return names;
}

std::string cardSizes()
{
    std::string sizes;
    for (const PrintableCards::Size& size : PrintableCards::sizes())
        sizes += (sizes.empty() ? "" : " ") + std::string(size.key);
    return sizes;
}

std::string settingKeys()
{
    std::string keys;
    for (const std::string& key : pageSettingKeys())
        keys += (keys.empty() ? "" : " ") + key;
    return keys;
}

std::string choicesOf(const CommandCompletion& entry)
{
    // "help help" is no use; every other command is.
    return std::strcmp(entry.name, "help") == 0 ? commandNames().substr(5) : entry.choices;
}

// How a shell completes each kind of argument; CHOICES stands for the
// command's words.
struct ArgumentSyntax {
    const char* files;
    const char* keys;
    const char* assignments;
    const char* choices;
    const char* subcommandThenFile;
};

// One "NAME) ... ;;" case per command that takes arguments (bash and zsh).
std::string argumentClauses(const ArgumentSyntax& syntax)
{
    std::string clauses;
    for (const CommandCompletion& entry : Completions) {
        std::string clause;
        switch (entry.arguments) {
        case Arguments::None:
            continue;
        case Arguments::Files:
            clause = syntax.files;
            break;
        case Arguments::SettingKeys:
            clause = syntax.keys;
            break;
        case Arguments::SettingAssignments:
            clause = syntax.assignments;
            break;
        case Arguments::Choices:
            clause = syntax.choices;
            break;
        case Arguments::SubcommandThenFile:
            clause = syntax.subcommandThenFile;
            break;
        }
        const auto placeholder = clause.find("CHOICES");
        if (placeholder != std::string::npos)
            clause.replace(placeholder, 7, choicesOf(entry));
        clauses += "        " + std::string(entry.name) + ") " + clause + " ;;\n";
    }
    return clauses;
}

std::string bashScript()
{
    std::string script = "# bash completion for corvanta-cli, written by \"corvanta-cli completion bash\".\n"
                         "_corvanta_cli()\n{\n"
                         "    local cur prev words cword\n"
                         "    _init_completion || return\n"
                         "    case $prev in\n"
                         "        --usb) COMPREPLY=($(compgen -f -- \"${cur:-/dev/usb/lp}\")); return ;;\n"
                         "        --trace | -o | --output) _filedir; return ;;\n"
                         "        --card-size) COMPREPLY=($(compgen -W \""
        + cardSizes()
        + "\" -- \"$cur\")); return ;;\n"
          "        --coercivity) COMPREPLY=($(compgen -W \""
        + std::string(Coercivities)
        + "\" -- \"$cur\")); return ;;\n"
          "        --ip | --port | --timeout | --count | --copies | --glintmark | --track[123]) return ;;\n"
          "    esac\n"
          "    local i command=\"\" skip=\" "
        + std::string(OptionsWithValues)
        + " \"\n"
          "    local -a positional=()\n"
          "    for ((i = 1; i < cword; i++)); do\n"
          "        if [[ $skip == *\" ${words[i]} \"* ]]; then ((i++)); continue; fi\n"
          "        [[ ${words[i]} == -* ]] && continue\n"
          "        if [[ -z $command ]]; then command=${words[i]}; else positional+=(\"${words[i]}\"); fi\n"
          "    done\n"
          "    if [[ $cur == -* ]]; then\n"
          "        local options=\""
        + std::string(GlobalOptionWords)
        + "\"\n"
          "        case $command in\n";
    for (const CommandCompletion& entry : Completions)
        if (*entry.options)
            script += "            " + std::string(entry.name) + ") options+=\" " + entry.options + "\" ;;\n";
    script += "        esac\n"
              "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
              "        return\n"
              "    fi\n"
              "    if [[ -z $command ]]; then\n"
              "        COMPREPLY=($(compgen -W \""
        + commandNames()
        + "\" -- \"$cur\"))\n"
          "        return\n"
          "    fi\n"
          "    local keys=\""
        + settingKeys()
        + "\"\n"
          "    case $command in\n";
    script += argumentClauses({ "_filedir", "COMPREPLY=($(compgen -W \"$keys\" -- \"$cur\"))",
        "\n            [[ $cur == *=* ]] && return\n            COMPREPLY=($(compgen -W \"$keys\" -S = -- "
        "\"$cur\"))\n"
        "            compopt -o nospace 2>/dev/null",
        "((${#positional[@]} == 0)) && COMPREPLY=($(compgen -W \"CHOICES\" -- \"$cur\"))",
        "\n            if ((${#positional[@]} == 0)); then COMPREPLY=($(compgen -W \"CHOICES\" -- "
        "\"$cur\"))\n"
        "            elif ((${#positional[@]} == 2)) && [[ ${positional[0]} == upload ]]; then _filedir\n"
        "            fi" });
    script += "    esac\n"
              "} &&\n"
              "    complete -F _corvanta_cli corvanta-cli\n";
    return script;
}

std::string zshScript()
{
    std::string script = "#compdef corvanta-cli\n"
                         "# zsh completion for corvanta-cli, written by \"corvanta-cli completion zsh\".\n"
                         "_corvanta_cli() {\n"
                         "    local -a commands keys\n"
                         "    commands=("
        + commandNames()
        + ")\n"
          "    keys=("
        + settingKeys()
        + ")\n"
          "    case ${words[CURRENT-1]} in\n"
          "        --usb|--trace|-o|--output) _files; return ;;\n"
          "        --card-size) compadd -- "
        + cardSizes()
        + "; return ;;\n"
          "        --coercivity) compadd -- "
        + std::string(Coercivities)
        + "; return ;;\n"
          "        --ip|--port|--timeout|--count|--copies|--glintmark|--track[123]) return ;;\n"
          "    esac\n"
          "    local i command=\"\" skip=\" "
        + std::string(OptionsWithValues)
        + " \"\n"
          "    local -a positional\n"
          "    for ((i = 2; i < CURRENT; i++)); do\n"
          "        if [[ $skip == *\" ${words[i]} \"* ]]; then ((i++)); continue; fi\n"
          "        [[ ${words[i]} == -* ]] && continue\n"
          "        if [[ -z $command ]]; then command=${words[i]}; else positional+=(${words[i]}); fi\n"
          "    done\n"
          "    if [[ ${words[CURRENT]} == -* ]]; then\n"
          "        compadd -- "
        + std::string(GlobalOptionWords)
        + "\n"
          "        case $command in\n";
    for (const CommandCompletion& entry : Completions)
        if (*entry.options)
            script += "            " + std::string(entry.name) + ") compadd -- " + entry.options + " ;;\n";
    script += "        esac\n"
              "        return\n"
              "    fi\n"
              "    if [[ -z $command ]]; then compadd -- $commands; return; fi\n"
              "    case $command in\n";
    script += argumentClauses({ "_files", "compadd -- $keys", "compadd -S = -- $keys",
        "(( ${#positional} == 0 )) && compadd -- CHOICES",
        "\n            if (( ${#positional} == 0 )); then compadd -- CHOICES\n"
        "            elif (( ${#positional} == 2 )) && [[ ${positional[1]} == upload ]]; then _files\n"
        "            fi" });
    script += "    esac\n"
              "}\n"
              "_corvanta_cli \"$@\"\n";
    return script;
}

std::string fishScript()
{
    std::string script = "# fish completion for corvanta-cli, written by \"corvanta-cli completion fish\".\n"
                         "complete -c corvanta-cli -f\n"
                         "complete -c corvanta-cli -n __fish_use_subcommand -a \""
        + commandNames() + "\"\n";
    const std::string options = GlobalOptionWords;
    std::size_t start = 0;
    while (start < options.size()) {
        const std::size_t end = std::min(options.find(' ', start), options.size());
        script += "complete -c corvanta-cli -l " + options.substr(start + 2, end - start - 2) + "\n";
        start = end + 1;
    }
    script += "complete -c corvanta-cli -l card-size -x -a \"" + cardSizes()
        + "\"\n"
          "complete -c corvanta-cli -l coercivity -x -a \""
        + std::string(Coercivities)
        + "\"\n"
          "complete -c corvanta-cli -l usb -r -F\ncomplete -c corvanta-cli -l trace -r -F\n"
          "complete -c corvanta-cli -s o -r -F\n";
    for (const CommandCompletion& entry : Completions) {
        const std::string when
            = "complete -c corvanta-cli -n \"__fish_seen_subcommand_from " + std::string(entry.name) + "\"";
        switch (entry.arguments) {
        case Arguments::None:
            break;
        case Arguments::Files:
            script += when + " -F\n";
            break;
        case Arguments::SettingKeys:
            script += when + " -a \"" + settingKeys() + "\"\n";
            break;
        case Arguments::SettingAssignments:
            script += when + " -a \"(string join \\n -- (string split ' ' -- '" + settingKeys()
                + "') | string replace -r '$' =)\"\n";
            break;
        case Arguments::Choices:
        case Arguments::SubcommandThenFile:
            script += when + " -a \"" + choicesOf(entry) + "\"\n";
            if (entry.arguments == Arguments::SubcommandThenFile)
                script += "complete -c corvanta-cli -n \"__fish_seen_subcommand_from upload\" -F\n";
            break;
        }
        std::string own = entry.options;
        for (std::size_t from = 0; from < own.size();) {
            const std::size_t end = std::min(own.find(' ', from), own.size());
            const std::string option = own.substr(from, end - from);
            if (option.compare(0, 2, "--") == 0)
                script += when + " -l " + option.substr(2) + "\n";
            from = end + 1;
        }
    }
    return script;
}

} // namespace

int runCompletion(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = parseCommandArguments(words, {});
    const std::string shell = arguments.positional.size() == 1 ? arguments.positional.front() : std::string();
    if (shell == "bash")
        context.output.line(bashScript());
    else if (shell == "zsh")
        context.output.line(zshScript());
    else if (shell == "fish")
        context.output.line(fishScript());
    else
        throw UsageError("Name the shell: bash, zsh or fish.");
    return ExitOk;
}
