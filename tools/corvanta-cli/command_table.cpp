#include "commands.h"

namespace {

constexpr const char* ToolIntroduction
    = "Usage: corvanta-cli [PRINTER] [--json] [--trace FILE] COMMAND [ARGUMENTS]\n"
      "       corvanta-cli COMMAND --help\n"
      "\n"
      "Service work on Kestrum card printers from scripts: read identity, status,\n"
      "settings and sensors, change settings, back them up and restore them, move\n"
      "cards, encode and read magnetic stripes, fetch the diagnostic report and\n"
      "update the printer's software.\n"
      "\n"
      "PRINTER (options may stand before or after the command):\n"
      "  --usb PATH      the USB printer device, e.g. /dev/usb/lp0 (see \"list\")\n"
      "  --ip ADDRESS    a network printer's IPv4 address\n"
      "  --port N        its TCP port (default 9100)\n"
      "  Without --usb or --ip the only USB printer attached is used.\n"
      "\n"
      "Output:\n"
      "  --json          results as JSON on stdout (messages stay on stderr)\n"
      "  --trace FILE    record every frame sent and received, with time stamps,\n"
      "                  in FILE; WiFi passwords and other secrets are masked\n"
      "  --help          this text; after a command, that command's help\n"
      "  --version       the tool's version\n";

constexpr const char* ExitStatusText
    = "Exit status:\n"
      "  0  done\n"
      "  1  the printer reported an error, or kept another value than the one written\n"
      "  2  bad usage (the usage is printed), or an unusable input or output file\n"
      "  3  the printer could not be reached or gave no valid reply\n"
      "\n"
      "Examples:\n"
      "  corvanta-cli list\n"
      "  corvanta-cli --ip 192.168.1.20 status --json\n"
      "  corvanta-cli get delta-print-power encoding-start\n"
      "  corvanta-cli set delta-print-power=2 operation-eject-speed=475\n"
      "  corvanta-cli backup -o printer.json && corvanta-cli --ip 10.0.0.7 restore printer.json\n";

const std::vector<CommandInfo> Commands = {
    { "list", "", "the USB printers found: description, location, device path",
        "Lists the supported USB printers attached to this computer. Each one is\n"
        "opened and asked for its identity. A printer that is attached but cannot\n"
        "be used is shown with what stands in the way (no-driver, no-permission,\n"
        "busy, open-failed or no-answer) and what to do.",
        runList },
    { "doctor", "", "check step by step why a printer can or cannot be used",
        "Checks in order: Kestrum printers attached by USB, the printer driver bound,\n"
        "the device node, this user's permission (and which group or udev rule\n"
        "grants it), other programs holding the node, and an answer from the\n"
        "printer; with --ip, the TCP connection time and one error read instead.\n"
        "Each step shows its verdict and, when it fails, the fix. Exits with 0 when\n"
        "a printer is usable, with 3 otherwise.",
        runDoctor },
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
        "Prints KEY=VALUE for each setting named. A key the printer does not know\n"
        "shows an empty value. Example: corvanta-cli get id-model-name ui-language",
        runGet },
    { "set", "KEY=VALUE...", "change settings and show what the printer kept",
        "Writes the settings in one command and prints KEY=VALUE as the printer\n"
        "answered. Fails (exit 1) naming each key where the printer kept another\n"
        "value: read-only keys, values outside the limits (the printer clamps them)\n"
        "and refused texts. \"wifi-network\" is an order to join or leave a network\n"
        "rather than a value, so its answer is not compared.",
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
        "values to FILE as a JSON document (replaced only once complete).",
        runBackup },
    { "restore", "FILE", "write a backup's settings back to a printer",
        "Writes the settings of a backup made with \"backup\" back to the printer.\n"
        "Settings the printer only reports (identity, counters, sensors, network\n"
        "state) are skipped, and WiFi credentials are never written. Every key the\n"
        "printer did not take is named on stderr and the exit status is then 1.",
        runRestore },
    { "report", "-o FILE.zip", "save the printer's diagnostic report",
        "Fetches the diagnostic report (a ZIP archive) and writes it to FILE.zip.", runReport },
    { "send-prn", "FILE", "send a prepared print file unchanged",
        "Writes the bytes of a PRN file (complete command frames) to the printer\n"
        "as they are. The printer does not answer print jobs; see \"status\".",
        runSendPrn },
    { "update-software", "FILE", "send a system software update",
        "Sends a system software update file (.bin image or .prn frame). A file\n"
        "that is not a software update is refused before anything is sent (exit 2).\n"
        "The printer installs the update and restarts.",
        runUpdateSoftware },
    { "mag-read", "[--jis2]", "read the magnetic stripe of the card in the printer",
        "Reads the stripe and shows each track's characters (sentinels included)\n"
        "and its LRC character with the result of its check. --jis2 reads one\n"
        "JIS-2 track instead of three ISO tracks. The card stays in the encoder;\n"
        "\"move-card eject\" ejects it.",
        runMagRead },
    { "mag-write", "[--track1 T] [--track2 T] [--track3 T] [--jis2] [--no-sentinels] [--coercivity C]",
        "encode the magnetic stripe of a card",
        "Encodes the texts into a card's stripe and waits for the printer to finish.\n"
        "ISO: track 1 takes 7-bit characters (letters, digits), tracks 2 and 3 take\n"
        "digits; start and end sentinels are added unless --no-sentinels is given.\n"
        "--jis2 writes one JIS-2 track (--track1 only). --coercivity is high (the\n"
        "default), mid or low.",
        runMagWrite },
    { "move-card", "POSITION", "move the card: initialise, standby, contact, contactless, flip, eject",
        "Moves the card and prints where it ended up (source, standby,\n"
        "encoder-module or other). POSITION is one of initialise, standby, contact,\n"
        "contactless, flip, eject.",
        runMoveCard },
    { "power-down", "", "switch the printer off", "Shuts the printer down.", runPowerDown },
    { "restart", "", "restart the printer", "Restarts the printer; it forgets its current error.",
        runRestart },
    { "restore-settings", "--yes", "put back the settings the printer left the factory with",
        "Restores the printer's factory settings. Refused without --yes, because\n"
        "every adjustment made since is lost (\"backup\" keeps a copy).",
        runRestoreSettings },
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
    std::string text = ToolIntroduction;
    text += "\nCommands:\n";
    for (const CommandInfo& command : Commands) {
        std::string name = command.name;
        name.resize(18, ' ');
        text += "  " + name + command.summary + "\n";
    }
    return text + "\n" + ExitStatusText;
}

std::string commandUsage(const CommandInfo& command)
{
    std::string usage = std::string("Usage: corvanta-cli [PRINTER] [--json] [--trace FILE] ") + command.name;
    if (*command.synopsis)
        usage += std::string(" ") + command.synopsis;
    return usage + "\n";
}

std::string commandHelp(const CommandInfo& command)
{
    return commandUsage(command) + "\n" + command.details
        + "\n\nSee corvanta-cli --help for PRINTER, --json, " + "--trace and the exit status.\n";
}
