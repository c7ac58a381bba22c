/*
 * Keeps the tool's command table and builds the help and usage texts from it. Each entry of
 * Commands joins what the parser, the help and the run of one command need, so a new command is
 * added in one place. commandTable and findCommand hand out the entries themselves, while
 * toolUsage, commandUsage, commandHelp and unknownCommandSentence turn them into text. The
 * introduction, the options and the exit statuses are constants that smaller functions cut at
 * blank lines or at the first newline, so the layout of those constants is part of how the code
 * works. Nothing here changes once the table is built.
 */
#include "commands.h"

#include "help_texts.h"
#include "output.h"

#include "card_sizes.h"

#include <algorithm>

namespace {

// The card sizes "print --card-size" takes, as the Setup page lists them.
const char* cardSizeWords()
{
    // Joined on the first call and kept until the program ends, because OptionSpec::choices is a
    // bare pointer that owns nothing: a local string would leave it dangling. The first call comes
    // while Commands is being built. As `words` is complete before Commands is, it is also
    // destroyed after it, so the pointer in the table holds for as long as the table does.
    static const std::string words = [] {
        std::string joined;
        // One space between words and none at the front, the form OptionSpec::choices asks for:
        // the keys "cr79" and "cr80" become "cr79 cr80". A size added to PrintableCards appears
        // among the choices by itself, but the details text of "print" names the sizes by hand and
        // has to be changed along with it.
        for (const PrintableCards::Size& size : PrintableCards::sizes())
            joined += (joined.empty() ? "" : " ") + std::string(size.key);
        return joined;
    }();
    return words.c_str();
}

// Three paragraphs parted by blank lines, and the functions below find them by those lines.
// toolDescription returns what stands between the first and the last blank line,
// printerAndOptionsHelp what follows the last. More paragraphs may go in the middle, but the usage
// lines must stay first and the PRINTER heading last. The text ends right after that heading
// because UsbOptionHelp and PrinterOptions are joined on directly as the lines under it.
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
      "  --timeout SECONDS  how long to wait for each reply (1 to 3600; default 7)\n"
      "  --trace FILE    record every frame sent and received, with time stamps,\n"
      "                  in FILE (- for stderr); WiFi passwords and other secrets\n"
      "                  are masked\n"
      "  --record FILE   record the session in FILE, for the simulated printer to\n"
      "                  replay with no printer at hand: the frames, with secrets\n"
      "                  masked, as JSON Lines (see docs/field-recordings.md)\n"
      "  --record-payload-limit SIZE  payloads up to SIZE (bytes, or 512K, 4M;\n"
      "                  at most 64M, default 1M) are recorded whole, larger ones\n"
      "                  by size and checksum only\n"
      "  --help          this text; after a command, that command's help\n"
      "  --version       the tool's and its library's versions\n";

// The heading must have the first line to itself, since exitStatusHelp drops everything up to the
// first newline. The empty line at the end parts this text from the examples in toolUsage.
constexpr const char* ExitStatusText
    = "Exit status:\n"
      "  0  done\n"
      "  1  the printer reported an error, or kept another value than the one written\n"
      "  2  bad usage (the usage is printed), an unusable input or output file,\n"
      "     input that would harm the printer (refused before it is contacted), or\n"
      "     a lasting change that was not confirmed\n"
      "  3  the printer could not be reached or gave no valid reply\n"
      "  130  interrupted (Ctrl-C); the last line on stderr says what the printer holds\n"
      "\n";

// An entry holds, in order: name, synopsis, summary, details, the function to run, the command's
// own options, the kind of its positional arguments, the fixed words among those, and the shape of
// its --json output. Global options are not listed, because parseCommandLine has taken them before
// the command's words are read: the synopsis of "scan" shows --port, its option list does not.
// Spellings such as "-o" and "--output" are separate options, stored under the name that was
// typed, so a command has to look for both. Details end without a newline; commandHelp adds it.
const std::vector<CommandInfo> Commands = {
    { "list", "", "the USB printers found: description, location, device path",
        "Lists the supported USB printers attached to this computer. Each one is\n"
        "opened and asked for its identity. A printer that is attached but cannot\n"
        "be used is shown with what stands in the way (no-driver, no-permission,\n"
        "busy, open-failed or no-answer) and what to do.",
        runList, {}, CommandArgumentKind::None, "",
        "{\"printers\": [{\"description\", \"location\", \"path\", \"usable\", \"problem\", \"reason\"}]}, "
        "every entry with every key." },
    { "doctor", "", "check step by step why a printer can or cannot be used", DoctorDetails, runDoctor, {},
        CommandArgumentKind::None, "",
        "{\"steps\": [{\"check\", \"subject\", \"verdict\", \"finding\", \"fix\"}], \"usable\"}; \"verdict\" "
        "is \"ok\" or \"problem\"." },
    { "info", "", "identity, software version and capabilities",
        "Shows the printer's model, manufacturer, serial numbers, codes, menu language,\n"
        "system software version and capabilities (magnetic encoder, duplex, chip\n"
        "encoder, 600 DPI, WiFi, web interface).",
        runInfo, {}, CommandArgumentKind::None, "",
        "{\"settings\", \"capabilities\"}: the identity settings, and a flag per capability." },
    { "status", "", "the printer's current error, decoded",
        "Shows the printer's current error record: code, brief and detailed\n"
        "description, and whether the current job may be retried or cancelled.\n"
        "Exits with 0 also while the printer is in error: the record is the\n"
        "answer; with --json, \"printer-error\" is null when there is none.",
        runStatus, {}, CommandArgumentKind::None, "", "{\"printer-error\": RECORD or null}." },
    { "get", "KEY...", "the values of settings",
        "Prints KEY=VALUE for each setting named, in the order named. A key the\n"
        "printer does not know is an error (exit 1) naming it; the keys it knows are\n"
        "still printed. Example: corvanta-cli get id-model-name ui-language",
        runGet, {}, CommandArgumentKind::SettingKeys, "", "one member per setting key." },
    { "set", "[--dry-run] KEY=VALUE...", "change settings and show what the printer kept",
        "Writes the settings in one command and prints KEY=VALUE as the printer\n"
        "answered; --dry-run prints KEY: CURRENT -> NEW for each and writes nothing.\n"
        "Keys the printer does not know and values outside the limits the printer\n"
        "gives are refused (exit 2) before anything is written. Fails (exit 1)\n"
        "naming each key where the printer kept another value: read-only keys and\n"
        "refused texts. \"wifi-network\" is refused (exit 2): it is an order to\n"
        "join or leave a network, given with \"wifi join\" and \"wifi leave\".",
        runSet, { { "--dry-run" } }, CommandArgumentKind::SettingAssignments, "",
        "one member per setting key as the printer answered, and \"not-taken\": [{\"key\", \"wanted\", "
        "\"kept\"}]; with --dry-run {\"changes\": [{\"key\", \"current\", \"wanted\"}]}." },
    { "limits", "KEY...", "the bounds the printer enforces on settings",
        "Prints the smallest and largest value and the longest text the printer\n"
        "allows for each key; empty where it gives none. A key the printer does\n"
        "not know is an error (exit 1) naming it; the others are still printed.",
        runLimits, {}, CommandArgumentKind::SettingKeys, "",
        "per key {\"min-value\", \"max-value\", \"max-length\"}." },
    { "sensors", "[--watch [--count N]]", "sensor readings, once or every 500 ms",
        "Reads the sensors the Sensors page shows. With --watch the readings repeat\n"
        "every 500 ms until interrupted (Ctrl+C), or N times with --count N. With\n"
        "--json each reading is one JSON object on a line of its own.",
        runSensors, { { "--watch" }, { "--count", OptionValue::Word } }, CommandArgumentKind::None, "",
        "{\"time\", \"sensors\"}; with --watch one such document per line." },
    { "backup", "-o FILE", "save every setting the program's pages use, as JSON",
        "Reads every setting the program's pages show and writes them with their\n"
        "values to FILE as a JSON document (replaced only once complete, readable\n"
        "by its owner only; a pipe or device is written into; - is stdout).",
        runBackup, { { "-o", OptionValue::File }, { "--output", OptionValue::File } },
        CommandArgumentKind::None, "",
        "{\"file\", \"settings\"}: where the backup went and how many settings it holds (nothing with -o "
        "-)." },
    { "restore", "[--dry-run] [--other-printer] [--network] FILE",
        "write a backup's settings back to a printer",
        "Writes the settings of a backup made with \"backup\" back to the printer.\n"
        "Settings the printer only reports (identity, counters, sensors, network\n"
        "state) are skipped, and WiFi credentials are never written. A backup\n"
        "holding a key that is no setting of these printers is refused (exit 2)\n"
        "before anything is written. Every key the\n"
        "printer did not take is named on stderr and the exit status is then 1.\n"
        "--dry-run prints KEY: CURRENT -> BACKUP for each change and writes nothing.\n"
        "A backup of another printer needs --other-printer; the static addresses\n"
        "and DHCP are written only with --network.",
        runRestore, { { "--dry-run" }, { "--other-printer" }, { "--network" } }, CommandArgumentKind::Files,
        "",
        "{\"written\", \"not-taken\": [{\"key\", \"wanted\", \"kept\"}], \"skipped\", \"network-left-out\"}; "
        "with --dry-run {\"changes\": [{\"key\", \"current\", \"backup\"}], \"skipped\", "
        "\"network-left-out\"}." },
    { "report", "-o FILE.zip", "save the printer's diagnostic report",
        "Fetches the diagnostic report (a ZIP archive) and writes it to FILE.zip\n"
        "(- writes it to standard output).",
        runReport, { { "-o", OptionValue::File }, { "--output", OptionValue::File } },
        CommandArgumentKind::None, "", "{\"file\", \"bytes\"} (nothing with -o -)." },
    { "support-bundle", "[-o FILE]", "save one file that shows support this printer",
        "Collects in one ZIP file what support needs to see the printer as you\n"
        "see it: its identity and error record, a settings backup, its diagnostic\n"
        "report, the doctor's findings and a manifest of versions. Secrets known\n"
        "as such are masked; README.txt inside says what masking cannot promise.\n"
        "FILE (readable by its owner only; replaced only once complete) defaults\n"
        "to support-bundle-SERIAL-DATE-TIME.zip in the current folder. Nothing is\n"
        "sent anywhere: pass the file on yourself. Support can start the simulated\n"
        "printer (printersim) from it.",
        runSupportBundle, { { "-o", OptionValue::File }, { "--output", OptionValue::File } },
        CommandArgumentKind::None, "",
        "{\"file\", \"bytes\", \"files\": [{\"name\", \"size\", \"crc32\"}], \"left-out\": [{\"name\", "
        "\"reason\"}]} (nothing with -o -)." },
    { "send-prn", "FILE", "send a prepared print file unchanged",
        "Writes the bytes of a PRN file (complete command frames) to the printer\n"
        "as they are. The printer does not answer print jobs; see \"status\".",
        runSendPrn, {}, CommandArgumentKind::Files, "", "{\"file\", \"bytes\"}." },
    { "update-software",
        "[--force] [--allow-older] [--reinstall] [--wait] FILE\n"
        "[--force] [--allow-older] [--reinstall] FILE --fleet FILE|RANGE [--parallel N]\n"
        "    [--report FILE] [--port N] [--in-flight N] [--deadline MS]",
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
        "printer answers after the restart. Ctrl-C stops at once (exit 130) and\n"
        "says whether the printer got the whole update.\n"
        "With --fleet the file is checked once and sent to every network printer in\n"
        "the range or file (see \"inventory\"), N at a time (default 2), on port\n"
        "--port N (default 9100); --ip names no printer there. Printers the\n"
        "file is not built for, that run a newer version (unless --allow-older) or\n"
        "that already run its version (unless --reinstall) are skipped; --force\n"
        "never sends an image to a model it is not built for there. Each updated\n"
        "printer is waited for until it answers with the new version (so --wait\n"
        "does not go with --fleet). One line per\n"
        "printer says what became of it; --json or --report FILE gives the JSON\n"
        "report (--report - is standard output, not with --json). A failed printer\n"
        "never stops the others; an interrupt (Ctrl-C) starts no further printer,\n"
        "lets transfers under way finish and exits with 130. Exit 1 when any\n"
        "printer failed or was not reached.",
        runUpdateSoftware,
        { { "--force" }, { "--allow-older" }, { "--reinstall" }, { "--wait" },
            { "--fleet", OptionValue::Targets }, { "--parallel", OptionValue::Word },
            { "--report", OptionValue::File }, { "--in-flight", OptionValue::Word },
            { "--deadline", OptionValue::Word } },
        CommandArgumentKind::Files, "",
        "{\"file\", \"bytes\"}, with --wait also \"version-before\" and \"version-after\"; with --fleet the "
        "report: {\"file\", \"version\", \"models\", \"printers\": [{\"address\", \"outcome\", \"model\", "
        "\"serial\", \"version-before\", \"version-after\", \"detail\"}]}, \"outcome\" one of updated, "
        "already-current, other-model, older-image, failed, not-reached, not-started." },
    { "scan", "RANGE [--port N] [--in-flight N] [--deadline MS]",
        "find the network printers in an address range",
        "Tries every address of RANGE (an address, a block a.b.c.d/nn of at most\n"
        "/22, or a span a.b.c.d-e.f.g.h or a.b.c.d-h) on port N (default 9100; --ip\n"
        "names one printer and does not go with scan),\n"
        "connections at a time (default 64), giving each address MS milliseconds\n"
        "(default 3000). Lists each printer that answers: address, model, serial,\n"
        "software version and current error; then addresses that accepted but did\n"
        "not answer properly, and a count on stderr. Ctrl-C stops the search: no\n"
        "further address is tried, those under way end within their deadline (exit\n"
        "130). Exit 3 when no printer answered.",
        runScan, { { "--in-flight", OptionValue::Word }, { "--deadline", OptionValue::Word } },
        CommandArgumentKind::None, "",
        "{\"range\", \"addresses\", \"printers\": [{\"address\", \"model\", \"serial\", \"version\", "
        "\"error\"}], \"others\": [{\"address\", \"outcome\", \"reason\"}]}, \"outcome\" one of refused, "
        "no-answer, damaged-reply, unreachable, not-tried." },
    { "inventory", "[--from FILE|RANGE [--port N] [--in-flight N] [--deadline MS]] --json|--csv",
        "one table of many printers",
        "For each printer: address, model, serial, version, counters (cards,\n"
        "printhead cards, cards since cleaning), whether cleaning is overdue and\n"
        "the current error; a printer that does not answer is a row with the\n"
        "reason. FILE lists addresses or ranges one a line ('#' comments; at most\n"
        "1024 addresses in all, as a /22), or is the JSON of \"scan --json\". In a\n"
        "range, an address where nothing listens is no printer: it is counted on\n"
        "stderr, not a row. Without --from, the printer chosen with --ip or --usb.\n"
        "Takes --port, --in-flight and --deadline as \"scan\" does. Exit 3 when a\n"
        "printer named on its own, or one that accepted the connection, did not\n"
        "answer.",
        runInventory,
        { { "--from", OptionValue::Targets }, { "--csv" }, { "--in-flight", OptionValue::Word },
            { "--deadline", OptionValue::Word } },
        CommandArgumentKind::None, "",
        "{\"printers\": [{\"address\", \"answered\", \"model\", \"serial\", \"version\", \"cards\", "
        "\"printhead-cards\", \"cards-since-cleaning\", \"cleaning-overdue\", \"error\"}]}, a printer that "
        "did not answer with \"reason\" instead of its values; and \"nothing-listening\", the number of "
        "addresses of a range where nothing listens." },
    { "diff", "PRINTER-A PRINTER-B | --backup FILE", "the settings that differ between two printers",
        "Reads the settings of two printers (HOST or HOST:PORT as --ip takes them,\n"
        "or USB device paths; --port N is the port of both), or of\n"
        "the printer chosen with --ip or --usb and a backup made with \"backup\", and\n"
        "shows each key that differs with both values. Identity and network keys\n"
        "differ from printer to printer and are shown apart; only the other\n"
        "settings decide the exit status: 0 alike, 1 different.",
        runDiff, { { "--backup", OptionValue::File } }, CommandArgumentKind::None, "",
        "{\"first\", \"second\", \"alike\", \"settings\", \"identity\", \"network\"}: the two printers "
        "(HOST:PORT, or the USB device path, and the backup file), whether their settings are alike, and per "
        "group the keys that differ, [{\"key\", \"first\", \"second\"}], values typed, null where one side "
        "lacks the key." },
    { "mag-read", "[--jis2]", "read the magnetic stripe of the card in the printer",
        "Reads the stripe and shows each track's characters (sentinels included)\n"
        "and its LRC character with the result of its check; a failed check is\n"
        "exit 1. --jis2 reads one\n"
        "JIS-2 track instead of three ISO tracks. The card stays in the encoder;\n"
        "\"move-card eject\" ejects it.",
        runMagRead, { { "--jis2" } }, CommandArgumentKind::None, "",
        "{\"format\", \"tracks\": [{\"track\", \"bits\", \"text\", \"lrc\", \"lrc-ok\"}]}." },
    { "mag-write", "[--track1 T] [--track2 T] [--track3 T] [--jis2] [--no-sentinels] [--coercivity C]",
        "encode the magnetic stripe of a card",
        "Encodes the texts into a card's stripe and waits for the printer to finish.\n"
        "ISO: track 1 takes the characters 0x20 to 0x5F (space, upper-case letters,\n"
        "digits and punctuation, no lower case), tracks 2 and 3 take digits; start and end sentinels are "
        "added unless --no-sentinels is given,\n"
        "and may then stand only at the text's two ends. Track 1 holds 79, track 2\n"
        "40, track 3 107 characters and JIS-2 72, sentinels and LRC included; a\n"
        "longer text is refused (exit 2) before the printer is contacted.\n"
        "--jis2 writes one JIS-2 track (--track1 only). --coercivity is high (the\n"
        "default), mid or low.",
        runMagWrite,
        { { "--track1", OptionValue::Word }, { "--track2", OptionValue::Word },
            { "--track3", OptionValue::Word }, { "--jis2" }, { "--no-sentinels" },
            { "--coercivity", OptionValue::Choice, "high mid low" } },
        CommandArgumentKind::None, "", "{\"tracks\": [{\"track\", \"bits\"}], \"done\"}." },
    { "print", "[OPTIONS] IMAGE", "print an image on a card with the Setup page's options",
        "Prints IMAGE (PNG, JPEG, BMP, GIF, ...) on a card, scaled to the card size,\n"
        "built into a job exactly as the program's Setup page does, then waits for\n"
        "the printer. Options:\n"
        "  --card-size S   cr79, cr80 (default), ext109, ext128 or ext140\n"
        "  --copies N      1 to 999, the most one job makes (default 1)\n"
        "  --no-colour     no dye panels\n"
        "  --resin         also the black resin panel (--no-resin: without, the\n"
        "                  default, as the Setup page starts)\n"
        "  --overcoat      also the overcoat panel (--no-overcoat: without, the\n"
        "                  default)\n"
        "  --600dpi        print at 600 DPI\n"
        "  --glintmark N   overcoat with the Glintmark image of slot N (1 to the\n"
        "                  printer's slot count; needs the overcoat)\n"
        "Exits with 1 when the printer refuses the job or is still printing when\n"
        "the wait for it ends (the JSON then says done false).",
        runPrint,
        { { "--card-size", OptionValue::Choice, cardSizeWords() }, { "--copies", OptionValue::Word },
            { "--no-colour" }, { "--resin" }, { "--no-resin" }, { "--overcoat" }, { "--no-overcoat" },
            { "--600dpi" }, { "--glintmark", OptionValue::Word } },
        CommandArgumentKind::Files, "", "{\"file\", \"copies\", \"width\", \"height\", \"done\"}." },
    { "test-print", "setup|skew", "print one of the printer's test cards",
        "Prints the setup card or the skew test card, as the Setup page offers.", runTestPrint, {},
        CommandArgumentKind::Choices, "setup skew", "{\"done\"}." },
    { "clear-error", "retry|cancel", "clear the printer's error: retry or cancel the job",
        "Clears the printer's current error (see \"status\") by retrying the current\n"
        "job or cancelling it; \"status\" tells which the error allows.",
        runClearError, {}, CommandArgumentKind::Choices, "retry cancel", "{\"done\"}." },
    { "calibrate-dye", "", "calibrate the dye film sensor and show the results",
        "Runs the dye film sensor calibration of the Setup page and prints what the\n"
        "printer measured as KEY=VALUE lines.",
        runCalibrateDye, {}, CommandArgumentKind::None, "", "one member per measured key." },
    { "language", "[CODE]", "show or change the language of the printer's menus",
        "Without CODE shows the menu language; with CODE (en, fr, de, it, pl, pt,\n"
        "ro, es) changes it. Exits with 1 when the printer keeps another language.",
        runLanguage, {}, CommandArgumentKind::Choices, "en fr de it pl pt ro es",
        "{\"ui-language\"}, as \"get\" writes it." },
    { "glintmark", "upload SLOT FILE | preview SLOT -o FILE.png", "store or fetch a Glintmark image",
        "upload stores FILE (a JPEG image of at most 4096 x 4096 pixels) in\n"
        "Glintmark slot SLOT (1 to the printer's slot count);\n"
        "preview fetches the printer's preview of the slot and saves it as a PNG\n"
        "(-o - writes it to standard output). A slot the printer does not have is\n"
        "refused (exit 2) before anything is asked of it.",
        runGlintmark, { { "-o", OptionValue::File }, { "--output", OptionValue::File } },
        CommandArgumentKind::SubcommandThenFile, "upload preview",
        "upload: {\"slot\", \"bytes\", \"done\"}; preview: {\"slot\", \"file\", \"width\", \"height\"} "
        "(nothing with -o -)." },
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
        runWifi, { { "--password-stdin" } }, CommandArgumentKind::Choices,
        "list status join join-hidden leave",
        "list: {\"networks\"}; status: {\"enabled\", \"network\", \"state\", \"address\"}; join and leave: "
        "the same as status once the printer settled." },
    { "move-card", "POSITION", "move the card: initialise, standby, contact, contactless, flip, eject",
        "Moves the card and prints where it ended up (source, standby,\n"
        "encoder-module or other). POSITION is one of initialise, standby, contact,\n"
        "contactless, flip, eject.",
        runMoveCard, {}, CommandArgumentKind::Choices, "initialise standby contact contactless flip eject",
        "{\"position\"}." },
    { "power-down", "", "switch the printer off", "Shuts the printer down.", runPowerDown, {},
        CommandArgumentKind::None, "", "{\"done\"}." },
    { "restart", "", "restart the printer", "Restarts the printer; it forgets its current error.", runRestart,
        {}, CommandArgumentKind::None, "", "{\"done\"}." },
    { "restore-settings", "", "put back the settings the printer left the factory with",
        "Restores the printer's factory settings: every adjustment made since is\n"
        "lost (\"backup\" keeps a copy).",
        runRestoreSettings, {}, CommandArgumentKind::None, "", "{\"done\"}." },
    { "completion", "bash|zsh|fish", "the shell completion script for bash, zsh or fish",
        "Writes the completion script for the shell to standard output, e.g.\n"
        "  corvanta-cli completion bash > ~/.local/share/bash-completion/completions/corvanta-cli\n"
        "The package installs all three.",
        runCompletion, {}, CommandArgumentKind::Choices, "bash zsh fish", "" },
};

} // namespace

const std::vector<CommandInfo>& commandTable()
{
    // Commands is filled during the program's static initialisation, so a static initialiser in
    // another source file must not call this: it could run before the table exists. The order of
    // the entries is visible to users: toolUsage lists them in it, and of two equally near names
    // unknownCommandSentence suggests the earlier one.
    return Commands;
}

const CommandInfo* findCommand(const std::string& name)
{
    // Only the full name matches, case included; abbreviations do not. The pointer leads into the
    // constant table, so it stays good while the program runs and the caller must not free it.
    for (const CommandInfo& command : Commands)
        if (name == command.name)
            return &command;
    // Null has to be tested before the result goes to commandUsage or commandHelp, which take a
    // reference. "help" gets null too: the usage lines name it, but it has no entry in the table.
    return nullptr;
}

std::string toolDescription()
{
    std::string text = ToolIntroduction;
    // With the first blank line found at f and the last at l, the piece starts at f + 2 and has l
    // - f - 1 characters, so it keeps the newline that ends its own last line but not the empty
    // line after it. In "U\n\nD\n\nP" f is 1 and l is 4, which gives two characters from position
    // 3: "D\n". If only one blank line were left, f and l would be equal, the count would wrap
    // round to the largest value, and the PRINTER heading would be returned instead.
    return text.substr(text.find("\n\n") + 2, text.rfind("\n\n") - text.find("\n\n") - 1);
}

std::string printerAndOptionsHelp()
{
    std::string text = ToolIntroduction;
    // Starts at the PRINTER heading and puts the lines of --usb before those of --ip, the same
    // pieces in the same order as in toolUsage. PrinterOptions brings the "Options:" section with
    // it, so both sections come back as one text.
    return text.substr(text.rfind("\n\n") + 2) + UsbOptionHelp + PrinterOptions;
}

std::string exitStatusHelp()
{
    std::string text = ExitStatusText;
    // Returns the list without its heading, but with the empty line at its end. Should the text
    // ever lose its newlines, find would give npos, npos + 1 is 0, and the whole text would come
    // back rather than an exception.
    return text.substr(text.find('\n') + 1);
}

std::string examplesHelp()
{
    std::string text = Examples;
    // Cuts off the first line as exitStatusHelp does, so Examples has to begin with a heading
    // line; an example standing there would be missing from this text, though not from toolUsage.
    return text.substr(text.find('\n') + 1);
}

std::string toolUsage()
{
    // The explicit std::string is needed: without it the first + would join two character
    // pointers, which does not compile.
    std::string text = std::string(ToolIntroduction) + UsbOptionHelp + PrinterOptions;
    // PrinterOptions ends with a newline, so the one at the front here makes the empty line before
    // the heading.
    text += "\nCommands:\n";
    for (const CommandInfo& command : Commands) {
        std::string name = command.name;
        // Pads the names so that the summaries start in one column. resize would also cut a longer
        // name without notice: "restore-settings", the longest in the table, has 16 characters and
        // leaves two spaces. A new name may have 17 at most to keep a gap, or this width has to
        // grow.
        name.resize(18, ' ');
        text += "  " + name + command.summary + "\n";
    }
    // The added newline makes the empty line after the command list. None is added before
    // Examples, because ExitStatusText ends with an empty line of its own.
    return text + "\n" + ExitStatusText + Examples;
}

std::string shortUsage()
{
    // Written out rather than cut from ToolIntroduction, so a change to the first usage line there
    // has to be made here as well.
    return "Usage: corvanta-cli [PRINTER] [OPTIONS] COMMAND [ARGUMENTS]\n"
           "\"corvanta-cli --help\" lists the commands and options.\n";
}

std::string unknownCommandSentence(const std::string& name)
{
    // nearestSuggestion takes strings, hence the copies of the names. It points into this list
    // only while it runs and returns a string of its own, so the list may go when this function
    // ends.
    std::vector<std::string> names;
    for (const CommandInfo& command : Commands)
        names.push_back(command.name);
    // For "stauts" this reads: Unknown command "stauts". Did you mean "status"? The suggestion
    // brings its own leading space and is empty when no name is near enough, so the first sentence
    // can stand alone. The result has no newline at the end.
    return "Unknown command \"" + printable(name) + "\"." + nearestSuggestion(name, names);
}

std::string commandUsage(const CommandInfo& command)
{
    // Each line of the synopsis is one way to call the command; an indented
    // line goes on with the one before.
    const std::string start = std::string("corvanta-cli [PRINTER] [OPTIONS] ") + command.name;
    // Filled line by line, and also the mark of whether a line is the first: while it is empty the
    // next way to call the command gets "Usage: ", later ones get seven spaces, which is just as
    // wide, so that the calls line up.
    std::string usage;
    std::string synopsis = command.synopsis;
    std::size_t from = 0;
    // The test stands at the end because an empty synopsis, as "list" has, must still give one
    // line: "Usage: corvanta-cli [PRINTER] [OPTIONS] list".
    do {
        // The last line has no newline after it, and find then gives npos. Cutting that to the
        // size keeps the step below from wrapping round: npos + 1 is 0, and the loop would start
        // over without end.
        const std::size_t end = std::min(synopsis.find('\n', from), synopsis.size());
        const std::string line = synopsis.substr(from, end - from);
        // For "update-software" the first two lines each become a full call, and the third, which
        // starts with four spaces in the table, is moved in by six more, without the tool's name.
        // The leading space is the only mark of such a line, so the first line of a synopsis must
        // not have one: it would lose both "Usage: " and the command's name.
        if (!line.empty() && line.front() == ' ')
            usage += "      " + line + "\n";
        else
            usage
                += (usage.empty() ? "Usage: " : "       ") + start + (line.empty() ? "" : " " + line) + "\n";
        // Steps over the newline. If a synopsis ended in one, `from` would now equal the size and
        // the loop would stop without adding an empty call.
        from = end + 1;
    } while (from < synopsis.size());
    // Each line added above ends with a newline, so the text does too, and commandHelp counts on
    // that.
    return usage;
}

std::string commandHelp(const CommandInfo& command)
{
    // The usage already ends its last line, so a single newline makes the empty line before the
    // details. The details do not end theirs, so two are needed after them: one to end the line,
    // one for the empty line. Details written with a newline of their own would leave a gap of two
    // lines. The shape of the --json output is not part of this text.
    return commandUsage(command) + "\n" + command.details
        + "\n\nSee corvanta-cli --help for PRINTER, the options and the exit status.\n";
}
