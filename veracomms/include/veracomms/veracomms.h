// Public interface of the printer communication library.
//
// The library speaks the printers' command protocol (an XML command document,
// a binary payload and a checksum per frame) over USB, TCP or into a file.
// It starts no threads, takes no locks and composes no messages: every
// operation blocks its caller, returns false when the exchange itself failed
// and otherwise hands back the printer's own error text (empty on success).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The library exports what this header declares and nothing else: it is
// compiled with hidden visibility, and this mark makes the exceptions. A
// Windows DLL exports what its own build marks and its users import it (MinGW
// and MSVC both read __declspec); VERACOMMS_STATIC is for the library's tests,
// benchmarks and simulated printer, which link its objects as a static library.
#if defined(_WIN32) && defined(VERACOMMS_BUILDING_DLL)
#define VERACOMMS_EXPORT __declspec(dllexport)
#elif defined(_WIN32) && defined(VERACOMMS_STATIC)
#define VERACOMMS_EXPORT
#elif defined(_WIN32)
#define VERACOMMS_EXPORT __declspec(dllimport)
#else
#define VERACOMMS_EXPORT __attribute__((visibility("default")))
#endif
// A member of an exported class that the library keeps to itself. A Windows
// DLL exports a marked class whole, but such a member takes a type that is
// private there too, so no other program can call it either.
#if defined(_WIN32)
#define VERACOMMS_LOCAL
#else
#define VERACOMMS_LOCAL __attribute__((visibility("hidden")))
#endif

namespace Kestrum {

// The version this library was built as ("1.4.0"), for a program to report
// beside its own: the installed library may be newer than the program.
VERACOMMS_EXPORT const char* libraryVersion();

// Setting key ("id-printer-serial") to value text, ordered by key bytes.
using KeyValStore = std::map<std::string, std::string>;

struct SettingLimits {
    std::string minValue;
    std::string maxValue;
    std::string maxLength;
};

using KeyLimitStore = std::map<std::string, SettingLimits>;

struct UsbPrinterInfo {
    std::string description; // "<manufacturer> <model> (<serial>)"
    std::string location; // USB port path, empty when unknown
    std::string path; // opens the printer; the program's printer name
};

// Where a USB device of the supported vendor stands with this user.
enum class UsbAccess : int {
    Opens = 0, // its printer node opens; getUsbPrinterInfos lists it if it answers
    NoPrinterNode = 1, // no printer-class node: the kernel's printer driver is not bound, or
                       // another program detached it to drive the device itself
    NoPermission = 2, // the node exists but this user may not open it
    Busy = 3, // another program has the node open
    OpenFailed = 4, // the node exists but opening it failed otherwise (see openError)
};

// One USB device of the supported vendor, as the diagnostic finds it.
struct UsbDeviceDiagnosis {
    std::string product; // the device's own product text, empty when it gives none
    std::string location; // USB port path, e.g. "1-1.4"
    std::string path; // the printer-class node the driver names; empty when no driver is bound
    UsbAccess access = UsbAccess::NoPrinterNode;
    int openError = 0; // errno of the failed open; 0 when it opened or there is no node
    std::vector<int> holders; // other processes holding the node open, when Busy and /proc shows them
};

// TCP ports; the value of a member is the port number itself.
enum class Port : std::uint16_t {
    Raw = 9100,
};

enum class ClearErrorAction : int {
    RetryCurrentPrintJob = 0,
    CancelCurrentPrintJob = 1,
};

enum class PowerDownAction : int {
    ShutDown = 0,
    Reboot = 1,
    FastRestart = 2,
    Standby = 3,
};

enum class Store : int {
    Shipped = 0,
    Default = 1,
};

enum class TestId : int {
    Setup = 0,
    SkewTest = 1,
};

enum class MoveCardAction : int {
    Initialise = 0,
    ToStandby = 1,
    ToContact = 2,
    ToContactless = 3,
    Flip = 4,
    Eject = 5,
};

enum class CardPosition : int {
    Other = 0,
    Source = 1,
    Standby = 2,
    EncoderModule = 3,
};

// Printer error codes. The numeric value travels unchanged, so any integer
// the printer defines may be cast to this type.
enum class ErrorType : int {
    None = 0,
};

// Protocol texts of the enumerations; empty for a value outside the table.
VERACOMMS_EXPORT std::string toText(ClearErrorAction action);
VERACOMMS_EXPORT std::string toText(PowerDownAction action);
VERACOMMS_EXPORT std::string toText(Store store);
VERACOMMS_EXPORT std::string toText(TestId test);
VERACOMMS_EXPORT std::string toText(MoveCardAction action);
// Decodes a position reply text; exact and case-sensitive, anything else is Other.
VERACOMMS_EXPORT CardPosition cardPositionFromText(const std::string& text);

// Panel slots of a card side. Slots 5 and 6 have no panel of their own.
enum PanelSlot : int {
    PanelY = 0,
    PanelM = 1,
    PanelC = 2,
    PanelK = 3,
    PanelO = 4,
    PanelSlotCount = 7,
};

struct SideOptions {
    std::array<const KeyValStore*, PanelSlotCount> panelOptions {}; // null: panel not printed
    const KeyValStore* glintcodeOptions = nullptr; // used only together with panel "o"
};

struct PrintOptions {
    KeyValStore cardOptions;
    std::array<const SideOptions*, 2> sides {}; // null: side not described
    const KeyValStore* magOptions = nullptr; // null: no magnetic encoding
    std::array<const KeyValStore*, 3> trackOptions {}; // tracks 1 to 3
};

struct ImageData {
    // planes[side][panel slot]: the bytes of one panel as the printer expects them.
    std::array<std::array<std::vector<std::uint8_t>, 6>, 2> planes;
};

struct MagData {
    // tracks[t - 1] holds track t; element i is bit i. Empty: track not encoded.
    std::array<std::vector<bool>, 3> tracks;
};

// Why the most recent printer open on the calling thread failed: the errno
// of the failed get...Printer call (ENOENT: no such device, EACCES: the device
// exists but this user may not open it, ENODEV: the path is not a device,
// EINVAL: not an acceptable IPv4 address, ECONNREFUSED, ETIMEDOUT, ...); 0 after
// an open that succeeded.
VERACOMMS_EXPORT int lastOpenError();

// Progress of one payload transfer: bytes moved so far and the payload's total.
using TransferProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What a software update file holds, as Printer::updateSoftware sees it, for a
// caller that checks a file before it reaches a printer:
// - Raw: an image for the printer, which updateSoftware frames itself (any file
//   that does not start with XML text ended by a 0x00 byte, empty ones too);
// - Frame: a complete request frame for the update, sent as it is;
// - NotAnUpdate: XML text ended by 0x00 that parses but is no update request (a
//   frame of another command, a document of some other kind): updateSoftware
//   refuses it and sends nothing.
enum class SoftwareFileKind {
    Raw,
    Frame,
    NotAnUpdate,
};
VERACOMMS_EXPORT SoftwareFileKind classifySoftwareFile(const std::uint8_t* bytes, std::size_t size);

// The checksum that ends every frame: CRC-32/BZIP2 (polynomial 0x04C11DB7, not
// reflected, initial value and final complement 0xFFFFFFFF; "123456789" gives
// 0xFC891918), for a caller that checks frames it recorded (see Traffic). It
// continues as zlib's crc32 does: pass the checksum of the bytes before to add
// more, 0 to start; crc32(b, m, crc32(a, n)) is the checksum of a then b.
VERACOMMS_EXPORT std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

enum class TrafficDirection : int {
    Sent = 0,
    Received = 1,
};

// One report of what moved between this computer and an open printer.
struct Traffic {
    TrafficDirection direction = TrafficDirection::Sent;
    // The bytes that moved, in the order they moved; null when failed.
    const std::uint8_t* bytes = nullptr;
    // How many bytes moved; when failed, how many the transfer was for (0: the
    // wait for the first byte of a reply).
    std::size_t size = 0;
    // The transfer ended without its bytes: no answer in time, the printer was
    // lost, or it took no more.
    bool failed = false;
};

// Watches every byte an open printer sends and receives (see OpenOptions).
using TrafficObserver = std::function<void(const Traffic& traffic)>;

// How Comms::getUsbPrinter and Comms::getEthernetPrinter open a printer. The
// defaults are what the calls without options do.
struct OpenOptions {
    static constexpr unsigned DefaultConnectTimeoutMs = 5000;
    // Bounds the TCP connection attempt, so that an unreachable printer fails
    // in this time rather than after the system's minutes-long retries. USB
    // ignores it.
    unsigned connectTimeoutMs = DefaultConnectTimeoutMs;
    // When not 0, the wait for every reply in ms, in place of the one each
    // command chooses (7000 for most; some wait longer, and the settings
    // commands take theirs as an argument). A reply with a payload still gets
    // the payload's transfer time on top.
    unsigned replyTimeoutMs = 0;
    // Told of every byte sent and received, in order and in the pieces they
    // move in (not cut into frames), and of every transfer that fails. Called
    // on the caller's thread while a command runs, so it must not use the
    // Printer. Kept as long as the Printer lives; empty: nothing is told.
    TrafficObserver traffic;
};

class Session;
class Printer;

// Entry object: starts the socket layer, lists USB printers and opens printers.
class VERACOMMS_EXPORT Comms {
public:
    Comms();
    virtual ~Comms();
    Comms(Comms&& other) noexcept;
    Comms& operator=(Comms&& other) noexcept;
    Comms(const Comms&) = delete;
    Comms& operator=(const Comms&) = delete;

    std::vector<UsbPrinterInfo> getUsbPrinterInfos();
    // Every attached USB device of the supported vendor, whether or not it has
    // a printer node, with what stands between this user and it: the reason a
    // printer is missing from getUsbPrinterInfos. Opens each node for a moment
    // and exchanges nothing with the printer.
    std::vector<UsbDeviceDiagnosis> diagnoseUsbDevices();
    // Empty when the printer cannot be opened; lastOpenError() tells why.
    std::unique_ptr<Printer> getUsbPrinter(const std::string& path);
    std::unique_ptr<Printer> getUsbPrinter(const std::string& path, const OpenOptions& options);
    std::unique_ptr<Printer> getEthernetPrinter(const std::string& address, Port port);
    std::unique_ptr<Printer> getEthernetPrinter(
        const std::string& address, Port port, const OpenOptions& options);
    std::unique_ptr<Printer> getFilePrinter(const std::string& fileName);

    struct State;

private:
    std::unique_ptr<State> state;
};

// One open printer. Owns its transport; destroying it closes the transport.
// A moved-from Printer answers every command with false and sends nothing.
class VERACOMMS_EXPORT Printer {
public:
    // Over a transport of the library's own (Session is not public), for the
    // library and its tests; programs open printers through Comms.
    VERACOMMS_LOCAL explicit Printer(std::unique_ptr<Session>&& session);
    virtual ~Printer();
    Printer(Printer&& other) noexcept;
    Printer& operator=(Printer&& other) noexcept;
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Watches the payloads of updateSoftware, printCard, updateGlintmark and
    // getReport as they move. Called on the caller's thread: once with 0 when a
    // payload starts, at most every ProgressInterval ms while it moves and once
    // when it has all moved; never after an exchange has failed part way. An
    // empty function stops the reports. The transfer waits while it runs.
    void setProgressObserver(TransferProgress observer);
    static constexpr unsigned ProgressIntervalMs = 200;

    // False once the printer has been lost (unplugged, switched off, or the
    // connection reset) and for a moved-from Printer. A command that failed
    // because the printer was lost sets its error text to DisconnectedError;
    // every later command fails at once without sending. Open the printer
    // again to go on.
    bool isOpen() const;
    static constexpr const char* DisconnectedError = "the printer was disconnected";

    // Why the last exchange of a reply failed, for a caller that tells the
    // user: the printer was lost, sent nothing in time, or sent a reply that
    // could not be read (a bad checksum, a frame cut short, text that is not
    // XML). None after an exchange that succeeded.
    enum class Failure { None, Disconnected, NoAnswer, DamagedReply };
    Failure lastFailure() const;

    // Raw bytes, no framing: for files that already hold complete frames.
    bool write(const char* data, int length);

    // Settings. timeout is the reply wait in ms; 0 selects 7000.
    bool readSettings(KeyValStore& settings, std::string& error, unsigned timeout);
    // As above; `unknown` gets the keys the reply left out, which the printer
    // does not know (a key it knows may still hold an empty value).
    bool readSettings(
        KeyValStore& settings, std::vector<std::string>& unknown, std::string& error, unsigned timeout);
    bool writeSettings(KeyValStore& settings, std::string& error, unsigned timeout);
    bool readSettingLimits(KeyLimitStore& limits, std::string& error, unsigned timeout);

    // Control.
    bool clearError(ClearErrorAction action, std::string& error);
    bool forceError(ErrorType code, std::string& error);
    bool powerDown(PowerDownAction action, std::string& error);
    bool save(std::string& error);
    bool load(Store store, std::string& error);
    bool testPrint(TestId test, std::string& error);
    bool moveCard(MoveCardAction action, CardPosition& position, std::string& error);
    bool waitForPrinter(std::string& error);
    bool calibrateDyeCtrl(KeyValStore& results, std::string& error);

    // Card print job: written without reading a reply.
    bool printCard(const PrintOptions& options, const ImageData& images, const MagData& mag);
    bool printCardToMem(const PrintOptions& options, const ImageData& images, const MagData& mag,
        std::vector<std::uint8_t>& out);

    // Data transfer.
    bool magRead(const KeyValStore& options, MagData& data, std::string& error);
    bool updateGlintmark(int slot, const std::vector<std::uint8_t>& image, std::string& error);
    bool getGlintmarkPreview(int slot, std::vector<std::uint8_t>& image, std::string& error);
    bool getReport(std::vector<std::uint8_t>& report, std::string& error);
    // *valid is set to false (never to true) for a file that is not an update.
    bool updateSoftware(const std::vector<std::uint8_t>& file, std::string& error, bool* valid);

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace Kestrum
