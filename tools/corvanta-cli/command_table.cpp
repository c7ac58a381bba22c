#include "commands.h"

#include "help_texts.h"
#include "output.h"

#include <algorithm>

namespace {

constexpr const char* ToolIntroduction
    = "Usage: corvanta-cli [PRINTER] [OPTIONS] COMMAND [ARGUMENTS]\n"
      "       corvanta-cli help COMMAND\n"
      "\n"
      "Service work on Kestrum card printers from scripts: read identity, status,\n"
      "settings and sensors, change settings, back them up and restore them, clear\n"
      "errors, print test cards and images, calibrate, move cards, encode and read\n"
      "magnetic stripes, manage Glintmark images and WiFi, fetch the diagnostic\n"
      "report and update the printer's software. Long transfers show a progress\n"
      "bar on stderr when it is a terminal.\n"
      "\n"
      "PRINTER (options may stand before or after the command):\n";

// After the --usb option's lines.
constexpr const char* PrinterOptions
    = "  --ip HOST[:PORT]  a network printer's IPv4 address or host name, and its\n"
      "                  TCP port\n"
      "  --port N        its TCP port (default 9100)\n"
      "  Without them CORVANTA_USB, or CORVANTA_IP and CORVANTA_PORT, name the\n"
      "  printer; without those the only USB printer attached is used.\n"
      "\n"
      "Options:\n"
      "  --json          results as JSON on stdout (messages stay on stderr); a\n"
      "                  failure is a document with an \"error\" member\n"
      "  --quiet, -q     results and failures only, no progress\n"
      "  --verbose, -v   also each exchange with the printer, and timings\n"
      "  --yes, -y       make lasting changes without asking; without a terminal\n"
      "                  to ask on they are refused unless --yes is given\n"
      "  --timeout SECONDS  how long to wait for each reply (1 to 3600)\n"
      "  --trace FILE    record every frame sent and received, with time stamps,\n"
      "                  in FILE (- for stderr); WiFi passwords and other secrets\n"
      "                  are masked\n"
      "  --help          this text; after a command, that command's help\n"
      "  --version       the tool's and its library's versions\n";

constexpr const char* ExitStatusText
    = "Exit status:\n"
      "  0  done\n"
      "  1  the printer reported an error, or kept another value than the one written\n"
      "  2  bad usage (the usage is printed), an unusable input or output file,\n"
      "     input that would harm the printer (refused before it is contacted), or\n"
      "     a lasting change that was not confirmed\n"
      "  3  the printer could not be reached or gave no valid reply\n"
      "\n";

const std::vector<CommandInfo> Commands = {
    { "list", "", "the USB printers found: description, location, device path",
        "Lists the supported USB printers attached to this computer. Each one is\n"
        "opened and asked for its identity. A printer that is attached but cannot\n"
        "be used is shown with what stands in the way (no-driver, no-permission,\n"
        "busy, open-failed or no-answer) and what to do.",
        runList },
    { "doctor", "", "check step by step why a printer can or cannot be used", DoctorDetails, runDoctor },
    { "info", "", "identity, software version and capabilities",
        "Shows the printer's model, manufacturer, serial numbers, codes, menu language,\n"
        "system software version and capabilities (magnetic encoder, duplex, chip\n"
        "encoder, 600 DPI, WiFi, web interface).",
        runInfo },
    { "status", "", "the printer's current error, decoded",
        "Shows the printer's current error record: code, brief and detailed\n"
        "description, and whether the current job may be retried or cancelled.\n"
        "Exits with 1 while the printer is in error, with 0 when it is not.",
        runStatus },
    { "get", "KEY...", "the values of settings",
        "Prints KEY=VALUE for each setting named, in the order named. A key the\n"
        "printer does not know is an error (exit 1) naming it; the keys it knows are\n"
        "still printed. Example: corvanta-cli get id-model-name ui-language",
        runGet },
    { "set", "[--dry-run] KEY=VALUE...", "change settings and show what the printer kept",
        "Writes the settings in one command and prints KEY=VALUE as the printer\n"
        "answered; --dry-run prints KEY: CURRENT -> NEW for each and writes nothing.\n"
        "Fails (exit 1) naming each key where the printer kept another\n"
        "value: read-only keys, values outside the limits (the printer clamps them)\n"
        "and refused texts. \"wifi-network\" is refused (exit 2): it is an order to\n"
        "join or leave a network, given with \"wifi join\" and \"wifi leave\".",
        runSet },
    { "limits", "KEY...", "the bounds the printer enforces on settings",
        "Prints the smallest and largest value and the longest text the printer\n"
        "allows for each key; empty where it gives none.",
        runLimits },
    { "sensors", "[--watch [--count N]]", "sensor readings, once or every 500 ms",
        "Reads the sensors the Sensors page shows. With --watch the readings repeat\n"
        "every 500 ms until interrupted (Ctrl+C), or N times with --count N. With\n"
        "--json each reading is one JSON object on a line of its own.",
        runSensors },
    { "backup", "-o FILE", "save every setting the program's pages use, as JSON",
        "Reads every setting the program's pages show and writes them with their\n"
        "values to FILE as a JSON document (replaced only once complete, readable\n"
        "by its owner only; a pipe or device is written into; - is stdout).",
        runBackup },
    { "restore", "[--dry-run] [--other-printer] [--network] FILE",
        "write a backup's settings back to a printer",
        "Writes the settings of a backup made with \"backup\" back to the printer.\n"
        "Settings the printer only reports (identity, counters, sensors, network\n"
        "state) are skipped, and WiFi credentials are never written. Every key the\n"
        "printer did not take is named on stderr and the exit status is then 1.\n"
        "--dry-run prints KEY: CURRENT -> BACKUP for each change and writes nothing.\n"
        "A backup of another printer needs --other-printer; the static addresses\n"
        "and DHCP are written only with --network.",
        runRestore },
    { "report", "-o FILE.zip", "save the printer's diagnostic report",
        "Fetches the diagnostic report (a ZIP archive) and writes it to FILE.zip\n"
        "(- writes it to standard output).",
        runReport },
    { "send-prn", "FILE", "send a prepared print file unchanged",
        "Writes the bytes of a PRN file (complete command frames) to the printer\n"
        "as they are. The printer does not answer print jobs; see \"status\".",
        runSendPrn },
    { "update-software",
        "[--force] [--allow-older] [--reinstall] [--wait] FILE [--fleet FILE|RANGE [--parallel N] [--report FILE]]",
        "send a system software update",
        "Sends a system software update file (.bin image or .prn frame). A file\n"
        "named otherwise, that is not a frame the library recognises, or that is an\n"
        "XML document, is refused before the printer is contacted (exit 2); --force\n"
        "sends it anyway. A frame holding another request is always refused. Then\n"
        "the file must fit the printer, or is refused with exit 2 and nothing sent:\n"
        "an image built for other models (its id-model-name= labels) is sent only\n"
        "with --force, one older than the version the printer runs (its\n"
        "id-version-system= label) only with --allow-older, and one of the very\n"
        "version it runs only with --reinstall. The printer installs the update and\n"
        "restarts. With --wait the version is read before, and again once the\n"
        "printer answers after the restart; Ctrl-C stops waiting (exit 1).\n"
        "With --fleet the file is checked once and sent to every network printer in\n"
        "the range or file (see \"inventory\"), N at a time (default 2). Printers the\n"
        "file is not built for, that run a newer version (unless --allow-older) or\n"
        "that already run its version (unless --reinstall) are skipped; --force\n"
        "never sends an image to a model it is not built for there. Each updated\n"
        "printer is waited for until it answers with the new version. One line per\n"
        "printer says what became of it; --json or --report FILE gives the JSON\n"
        "report. A failed printer never stops the others; an interrupt (Ctrl-C)\n"
        "starts no further printer and lets transfers under way finish. Exit 1 when\n"
        "any printer failed, was not reached or not started.",
        runUpdateSoftware },
    { "scan", "RANGE [--in-flight N] [--deadline MS]", "find the network printers in an address range",
        "Tries every address of RANGE (an address, a block a.b.c.d/nn of at most\n"
        "/22, or a span a.b.c.d-e.f.g.h or a.b.c.d-h) on the printer port, N\n"
        "connections at a time (default 64), giving each address MS milliseconds\n"
        "(default 3000). Lists each printer that answers: address, model, serial,\n"
        "software version and current error; then addresses that accepted but did\n"
        "not answer properly, and a count on stderr. Ctrl-C stops the search. Exit 3\n"
        "when no printer answered.",
        runScan },
    { "inventory", "[--from FILE|RANGE] --json|--csv", "one table of many printers",
        "For each printer: address, model, serial, version, counters (cards,\n"
        "printhead cards, cards since cleaning), whether cleaning is overdue and\n"
        "the current error; a printer that does not answer is a row with the\n"
        "reason. FILE lists addresses or ranges one a line ('#' comments), or is\n"
        "the JSON of \"scan --json\". Without --from, the printer chosen with\n"
        "--ip or --usb. Takes --in-flight and --deadline as \"scan\" does. Exit 3\n"
        "when a printer did not answer.",
        runInventory },
    { "diff", "PRINTER-A PRINTER-B | --backup FILE", "the settings that differ between two printers",
        "Reads the settings of two printers (addresses or USB device paths), or of\n"
        "the printer chosen with --ip or --usb and a backup made with \"backup\", and\n"
        "shows each key that differs with both values. Identity and network keys\n"
        "differ from printer to printer and are shown apart; only the other\n"
        "settings decide the exit status: 0 alike, 1 different.",
        runDiff },
    { "mag-read", "[--jis2]", "read the magnetic stripe of the card in the printer",
        "Reads the stripe and shows each track's characters (sentinels included)\n"
        "and its LRC character with the result of its check; a failed check is\n"
        "exit 1. --jis2 reads one\n"
        "JIS-2 track instead of three ISO tracks. The card stays in the encoder;\n"
        "\"move-card eject\" ejects it.",
        runMagRead },
    { "mag-write", "[--track1 T] [--track2 T] [--track3 T] [--jis2] [--no-sentinels] [--coercivity C]",
        "encode the magnetic stripe of a card",
        "Encodes the texts into a card's stripe and waits for the printer to finish.\n"
        "ISO: track 1 takes 7-bit characters (letters, digits), tracks 2 and 3 take\n"
        "digits; start and end sentinels are added unless --no-sentinels is given,\n"
        "and may then stand only at the text's two ends. Track 1 holds 79, track 2\n"
        "40, track 3 107 characters and JIS-2 72, sentinels and LRC included; a\n"
        "longer text is refused (exit 2) before the printer is contacted.\n"
        "--jis2 writes one JIS-2 track (--track1 only). --coercivity is high (the\n"
        "default), mid or low.",
        runMagWrite },
    { "print", "[OPTIONS] IMAGE", "print an image on a card with the Setup page's options",
        "Prints IMAGE (PNG, JPEG, BMP, GIF, ...) on a card, scaled to the card size,\n"
        "built into a job exactly as the program's Setup page does, then waits for\n"
        "the printer. Options:\n"
        "  --card-size S   cr79, cr80 (default), ext109, ext128 or ext140\n"
        "  --copies N      1 to 999, the most one job makes (default 1)\n"
        "  --no-colour     no dye panels\n"
        "  --no-resin      no black resin panel\n"
        "  --no-overcoat   no overcoat panel\n"
        "  --600dpi        print at 600 DPI\n"
        "  --glintmark N   overcoat with the Glintmark image of slot N (1 to the\n"
        "                  printer's slot count; needs the overcoat)\n"
        "Exits with 1 when the printer refuses the job or is still printing when\n"
        "the wait for it ends (the JSON then says done false).",
        runPrint },
    { "test-print", "setup|skew", "print one of the printer's test cards",
        "Prints the setup card or the skew test card, as the Setup page offers.", runTestPrint },
    { "clear-error", "retry|cancel", "clear the printer's error: retry or cancel the job",
        "Clears the printer's current error (see \"status\") by retrying the current\n"
        "job or cancelling it; \"status\" tells which the error allows.",
        runClearError },
    { "calibrate-dye", "", "calibrate the dye film sensor and show the results",
        "Runs the dye film sensor calibration of the Setup page and prints what the\n"
        "printer measured as KEY=VALUE lines.",
        runCalibrateDye },
    { "language", "[CODE]", "show or change the language of the printer's menus",
        "Without CODE shows the menu language; with CODE (en, fr, de, it, pl, pt,\n"
        "ro, es) changes it. Exits with 1 when the printer keeps another language.",
        runLanguage },
    { "glintmark", "upload SLOT FILE | preview SLOT -o FILE.png", "store or fetch a Glintmark image",
        "upload stores FILE (a JPEG image of at most 4096 x 4096 pixels) in\n"
        "Glintmark slot SLOT (1 to the printer's slot count);\n"
        "preview fetches the printer's preview of the slot and saves it as a PNG\n"
        "(-o - writes it to standard output).",
        runGlintmark },
    { "wifi", "list|status|join SSID|join-hidden SSID|leave [--password-stdin]",
        "join, leave and inspect WiFi networks",
        "list shows the networks in range, status the joined network and its state.\n"
        "join joins a listed network, join-hidden one that does not announce itself;\n"
        "the password is asked for on the terminal without echo, or read as one line\n"
        "from standard input with --password-stdin (never from the command line).\n"
        "leave leaves the joined network. Join and leave follow the program's Network\n"
        "page: the printer is polled until it reports the outcome (at most 20 s per\n"
        "step), with its progress on stderr. Exits with 1 when the printer ends on\n"
        "another network or none (wrong password, not in range) or timed out.",
        runWifi },
    { "move-card", "POSITION", "move the card: initialise, standby, contact, contactless, flip, eject",
        "Moves the card and prints where it ended up (source, standby,\n"
        "encoder-module or other). POSITION is one of initialise, standby, contact,\n"
        "contactless, flip, eject.",
        runMoveCard },
    { "power-down", "", "switch the printer off", "Shuts the printer down.", runPowerDown },
    { "restart", "", "restart the printer", "Restarts the printer; it forgets its current error.",
        runRestart },
    { "restore-settings", "", "put back the settings the printer left the factory with",
        "Restores the printer's factory settings: every adjustment made since is\n"
        "lost (\"backup\" keeps a copy).",
        runRestoreSettings },
    { "completion", "bash|zsh|fish", "the shell completion script for bash, zsh or fish",
        "Writes the completion script for the shell to standard output, e.g.\n"
        "  corvanta-cli completion bash > ~/.local/share/bash-completion/completions/corvanta-cli\n"
        "The package installs all three.",
        runCompletion },
};

} // namespace

const std::vector<CommandInfo>& commandTable()
{
    return Commands;
}

const CommandInfo* findCommand(const std::string& name)
{
    for (const CommandInfo& command : Commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

std::string toolUsage()
{
    std::string text = std::string(ToolIntroduction) + UsbOptionHelp + PrinterOptions;
    text += "\nCommands:\n";
    for (const CommandInfo& command : Commands) {
        std::string name = command.name;
        name.resize(18, ' ');
        text += "  " + name + command.summary + "\n";
    }
    return text + "\n" + ExitStatusText + Examples;
}

std::string shortUsage()
{
    return "Usage: corvanta-cli [PRINTER] [OPTIONS] COMMAND [ARGUMENTS]\n"
           "\"corvanta-cli --help\" lists the commands and options.\n";
}

namespace {

// The number of single-character edits between two words.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string unknownCommandSentence(const std::string& name)
{
    std::string sentence = "Unknown command \"" + printable(name) + "\".";
    const CommandInfo* nearest = nullptr;
    std::size_t nearestDistance = 3;
    for (const CommandInfo& command : Commands) {
        const std::size_t distance = editDistance(name, command.name);
        if (distance < nearestDistance) {
            nearest = &command;
            nearestDistance = distance;
        }
    }
    if (nearest)
        sentence += std::string(" Did you mean \"") + nearest->name + "\"?";
    return sentence;
}

std::string commandUsage(const CommandInfo& command)
{
    std::string usage = std::string("Usage: corvanta-cli [PRINTER] [OPTIONS] ") + command.name;
    if (*command.synopsis)
        usage += std::string(" ") + command.synopsis;
    return usage + "\n";
}

std::string commandHelp(const CommandInfo& command)
{
    return commandUsage(command) + "\n" + command.details
        + "\n\nSee corvanta-cli --help for PRINTER, the options and the exit status.\n";
}
