// completion SHELL: the shell completion scripts, written from the command
// table and from what the tool knows of its arguments (setting keys, card
// sizes), so that bash, zsh and fish complete the same words and none of them
// falls behind the tool.
#include "command_context.h"
#include "commands.h"
#include "exit_status.h"
#include "setting_catalogue.h"

#include <algorithm>
#include <cstring>

namespace {

// The completion of "help COMMAND", which is no command of the table.
const CommandInfo HelpEntry { "help", "COMMAND", "", "", nullptr, {}, CommandArgumentKind::Commands, "", "" };

// Every command the scripts complete, "help" included.
std::vector<const CommandInfo*> entries()
{
    // The pointers lead into the table itself, so the loop must take its elements by reference; a
    // copy would die with the loop pass and leave a dangling pointer. The callers also count on
    // the table staying unchanged while they hold the list.
    std::vector<const CommandInfo*> all;
    for (const CommandInfo& command : commandTable())
        all.push_back(&command);
    all.push_back(&HelpEntry);
    return all;
}

// The words a shell offers where the command's name goes, joined by blanks. "help" has to stay
// first, because choicesOf() cuts it off by its length.
std::string commandNames()
{
    std::string names = "help";
    for (const CommandInfo& command : commandTable())
        names += " " + std::string(command.name);
    return names;
}

// The keys go into the scripts as one blank-separated string that the shell splits again, so a key
// must not contain a blank itself.
std::string settingKeys()
{
    std::string keys;
    for (const std::string& key : pageSettingKeys())
        keys += (keys.empty() ? "" : " ") + key;
    return keys;
}

// The blank-separated words that stand in for CHOICES. For "help" the five characters of "help "
// are cut from the front of commandNames(). That needs at least one command in the table: "help"
// alone has four characters, and substr(5) would throw.
std::string choicesOf(const CommandInfo& entry)
{
    // "help help" is no use; every other command is.
    return entry.arguments == CommandArgumentKind::Commands ? commandNames().substr(5) : entry.choices;
}

// Joins the names with blanks and no blank at either end; an empty list gives an empty string,
// which is why the callers leave out commands without options.
std::string optionNames(const std::vector<OptionSpec>& options)
{
    std::string names;
    for (const OptionSpec& option : options)
        names += (names.empty() ? "" : " ") + std::string(option.name);
    return names;
}

// Every option that takes a value, global or a command's, each once: the
// scripts complete its value by its kind and skip it when counting words.
std::vector<OptionSpec> optionsWithValues()
{
    std::vector<OptionSpec> found;
    const auto add = [&](const std::vector<OptionSpec>& options) {
        for (const OptionSpec& option : options)
            if (option.takesValue() && std::none_of(found.begin(), found.end(), [&](const OptionSpec& known) {
                    // Names are C strings, so they are compared by content; comparing the pointers
                    // would let the same name through twice when two tables spell it separately.
                    return std::strcmp(known.name, option.name) == 0;
                }))
                found.push_back(option);
    };
    // The global options go in first, and the first of a name wins: if a command repeats a global
    // option, the value kind and choices of the global one are used.
    add(globalOptions());
    for (const CommandInfo& command : commandTable())
        add(command.options);
    return found;
}

// The names of the options whose value is of `kind`, joined by `separator`.
std::string valueOptions(OptionValue kind, const char* separator)
{
    // Stays empty when no option has this kind. Callers that put the result before a ")" or next
    // to a separator rely on there being at least one.
    std::string names;
    for (const OptionSpec& option : optionsWithValues())
        if (option.value == kind)
            names += (names.empty() ? "" : separator) + std::string(option.name);
    return names;
}

// How a shell completes each kind of argument; CHOICES stands for the
// command's words.
struct ArgumentSyntax {
    // The scripts fill these five fields by position, and as all of them are strings, a swapped
    // pair would still compile. Keep the order here and in both initialisers the same.
    const char* files;
    const char* keys;
    // Completes a key with "=" after it and no blank, so that the value can be typed straight on.
    const char* assignments;
    const char* choices;
    // Offers the choices as the first word, nothing for the slot, and files as the third word
    // after "upload".
    const char* subcommandThenFile;
};

// One "NAME) ... ;;" case per command that takes arguments (bash and zsh).
std::string argumentClauses(const ArgumentSyntax& syntax)
{
    std::string clauses;
    for (const CommandInfo* entry : entries()) {
        std::string clause;
        switch (entry->arguments) {
        case CommandArgumentKind::None:
            // Goes on with the next command rather than leaving the switch, so a command without
            // arguments gets no case at all.
            continue;
        case CommandArgumentKind::Files:
            clause = syntax.files;
            break;
        case CommandArgumentKind::SettingKeys:
            clause = syntax.keys;
            break;
        case CommandArgumentKind::SettingAssignments:
            clause = syntax.assignments;
            break;
        case CommandArgumentKind::Choices:
        case CommandArgumentKind::Commands:
            clause = syntax.choices;
            break;
        case CommandArgumentKind::SubcommandThenFile:
            clause = syntax.subcommandThenFile;
            break;
        }
        // The templates for files and keys have no placeholder and stay as they are. Just the
        // first CHOICES is filled in, so a template may hold it once; 7 is its length.
        const auto placeholder = clause.find("CHOICES");
        if (placeholder != std::string::npos)
            clause.replace(placeholder, 7, choicesOf(*entry));
        clauses += "        " + std::string(entry->name) + ") " + clause + " ;;\n";
    }
    return clauses;
}

// "        --a | --b) CLAUSE ;;" lines completing each option's value (bash
// and zsh, with the shell's own words for files and for fixed choices).
std::string valueClauses(const char* separator, const char* files, const std::string& choices)
{
    std::string clauses;
    // File and Targets options share one case, since both complete file names. The separator
    // between the two lists is written regardless, so each kind needs at least one option or the
    // shell pattern would end or begin with a bare "|".
    const std::string fileOptions = valueOptions(OptionValue::File, separator) + separator
        + valueOptions(OptionValue::Targets, separator);
    clauses += "        " + fileOptions + ") " + files + "; return ;;\n";
    // Each choice option needs a case of its own because its words differ. Unlike in
    // argumentClauses(), the placeholder is not tested for: a template without CHOICES would make
    // replace() throw.
    for (const OptionSpec& option : optionsWithValues())
        if (option.value == OptionValue::Choice) {
            std::string clause = choices;
            clause.replace(clause.find("CHOICES"), 7, option.choices);
            clauses += "        " + std::string(option.name) + ") " + clause + "; return ;;\n";
        }
    // A free word has nothing to offer, but it still needs its case: without the return the script
    // would go on and complete the value as if it were a command or an argument.
    clauses += "        " + valueOptions(OptionValue::Word, separator) + ") return ;;\n";
    return clauses;
}

std::string bashScript()
{
    // The script first completes an option's value, going by the word before the cursor. Otherwise
    // it walks the earlier words to find the command and its positional words, jumping over
    // options and their values. For "NAME upload 2 " the walk gives command=NAME and
    // positional=(upload 2), so two words are counted and a file is due. The blanks around the
    // skip list and around the word looked up make whole names match, so "--a" is not found inside
    // "--ab". _init_completion comes from the bash-completion package and fills cur, prev, words
    // and cword.
    std::string script = "# bash completion for corvanta-cli, written by \"corvanta-cli completion bash\".\n"
                         "_corvanta_cli()\n{\n"
                         "    local cur prev words cword\n"
                         "    _init_completion || return\n"
                         "    case $prev in\n"
        + valueClauses(" | ", "_filedir", "COMPREPLY=($(compgen -W \"CHOICES\" -- \"$cur\"))")
        + "    esac\n"
          "    local i command=\"\" skip=\" "
        + valueOptions(OptionValue::Word, " ") + " " + valueOptions(OptionValue::File, " ") + " "
        + valueOptions(OptionValue::Targets, " ") + " " + valueOptions(OptionValue::Choice, " ")
        + " \"\n"
          "    local -a positional=()\n"
          "    for ((i = 1; i < cword; i++)); do\n"
          "        if [[ $skip == *\" ${words[i]} \"* ]]; then ((i++)); continue; fi\n"
          "        [[ ${words[i]} == -* ]] && continue\n"
          "        if [[ -z $command ]]; then command=${words[i]}; else positional+=(\"${words[i]}\"); fi\n"
          "    done\n"
          "    if [[ $cur == -* ]]; then\n"
          "        local options=\""
        + optionNames(globalOptions())
        + "\"\n"
          "        case $command in\n";
    // Adds the command's own options to the global ones already in the list. "help" has none and
    // gets no case.
    for (const CommandInfo* entry : entries())
        if (!entry->options.empty())
            script += "            " + std::string(entry->name) + ") options+=\" "
                + optionNames(entry->options) + "\" ;;\n";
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
    // For assignments, -S puts the "=" after each key and nospace keeps bash from adding a blank
    // behind it.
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

// Takes the same path as bashScript(), with zsh's counting: words and arrays begin at 1, so the
// walk starts at 2 to pass the program's name, and the first positional word is positional[1]
// where bash has positional[0]. The "#compdef" line must remain the very first, as compinit looks
// for it there.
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
        + valueClauses("|", "_files", "compadd -- CHOICES")
        + "    esac\n"
          "    local i command=\"\" skip=\" "
        + valueOptions(OptionValue::Word, " ") + " " + valueOptions(OptionValue::File, " ") + " "
        + valueOptions(OptionValue::Targets, " ") + " " + valueOptions(OptionValue::Choice, " ")
        + " \"\n"
          "    local -a positional\n"
          "    for ((i = 2; i < CURRENT; i++)); do\n"
          "        if [[ $skip == *\" ${words[i]} \"* ]]; then ((i++)); continue; fi\n"
          "        [[ ${words[i]} == -* ]] && continue\n"
          "        if [[ -z $command ]]; then command=${words[i]}; else positional+=(${words[i]}); fi\n"
          "    done\n"
          "    if [[ ${words[CURRENT]} == -* ]]; then\n"
          "        compadd -- "
        + optionNames(globalOptions())
        + "\n"
          "        case $command in\n";
    // The global options have been handed to compadd by now; a second compadd adds the command's
    // own to them instead of replacing them.
    for (const CommandInfo* entry : entries())
        if (!entry->options.empty())
            script += "            " + std::string(entry->name) + ") compadd -- "
                + optionNames(entry->options) + " ;;\n";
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
    // When zsh autoloads the file, its first use runs the file's body, which merely defines the
    // function. The closing call makes that first completion give results too.
    script += "    esac\n"
              "}\n"
              "_corvanta_cli \"$@\"\n";
    return script;
}

// fish's words for one option: -l NAME or -s N, and how its value completes.
std::string fishOption(const OptionSpec& option)
{
    // The second character tells the two forms apart: "--name" becomes " -l name" and "-n" becomes
    // " -s n". fish takes a single character after -s, so an option with one dash must have a
    // one-letter name.
    std::string words = option.name[1] == '-' ? " -l " + std::string(option.name + 2)
                                              : " -s " + std::string(option.name + 1);
    switch (option.value) {
    case OptionValue::None:
        break;
    case OptionValue::Word:
        // -x means that a value is required and that files are not offered for it.
        words += " -x";
        break;
    case OptionValue::File:
    case OptionValue::Targets:
        // -r requires a value and -F offers files for it, even though the script turns file
        // completion off in general.
        words += " -r -F";
        break;
    case OptionValue::Choice:
        words += " -x -a \"" + std::string(option.choices) + "\"";
        break;
    }
    return words;
}

// fish takes a list of declarations instead of a function, so there is no walk over the words
// here: each line carries its own condition, and fish itself keeps option values apart by the -r
// and -x flags.
std::string fishScript()
{
    // The first line, with -f, turns file names off for the whole tool; places that take files
    // turn them on again with -F. Command names are offered until a subcommand has been typed.
    std::string script = "# fish completion for corvanta-cli, written by \"corvanta-cli completion fish\".\n"
                         "complete -c corvanta-cli -f\n"
                         "complete -c corvanta-cli -n __fish_use_subcommand -a \""
        + commandNames() + "\"\n";
    // These lines have no condition, so the global options are offered before and after the
    // command's name.
    for (const OptionSpec& option : globalOptions())
        script += "complete -c corvanta-cli" + fishOption(option) + "\n";
    for (const CommandInfo* entry : entries()) {
        // The start of a declaration that applies once this command's name is on the line; the
        // cases below and the option loop append to it.
        const std::string when
            = "complete -c corvanta-cli -n \"__fish_seen_subcommand_from " + std::string(entry->name) + "\"";
        switch (entry->arguments) {
        // Leaves just the switch, unlike the continue in argumentClauses(): a command without
        // arguments may still have options, which are written below.
        case CommandArgumentKind::None:
            break;
        case CommandArgumentKind::Files:
            script += when + " -F\n";
            break;
        case CommandArgumentKind::SettingKeys:
            script += when + " -a \"" + settingKeys() + "\"\n";
            break;
        case CommandArgumentKind::SettingAssignments:
            script += when + " -a \"(string join \\n -- (string split ' ' -- '" + settingKeys()
                + "') | string replace -r '$' =)\"\n";
            break;
        case CommandArgumentKind::Choices:
        case CommandArgumentKind::Commands:
        case CommandArgumentKind::SubcommandThenFile:
            script += when + " -a \"" + choicesOf(*entry) + "\"\n";
            // The condition asks whether "upload" has been typed and counts no words, so fish
            // offers files for the slot as well, where bash and zsh wait for the third word.
            if (entry->arguments == CommandArgumentKind::SubcommandThenFile)
                script += "complete -c corvanta-cli -n \"__fish_seen_subcommand_from upload\" -F\n";
            break;
        }
        for (const OptionSpec& option : entry->options)
            script += when + fishOption(option) + "\n";
    }
    return script;
}

} // namespace

// Writes the script for the one shell named. The scripts are built from the tables on each run, so
// an installed copy has to be written anew after a command, option or setting key changes.
int runCompletion(CommandContext& context, const Words& words)
{
    const CommandArguments arguments = context.arguments(words);
    // No word, or more than one, becomes an empty name, which matches no shell and ends in the
    // same usage error as an unknown one.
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
