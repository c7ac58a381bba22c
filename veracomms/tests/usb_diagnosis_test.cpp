// The diagnostic beside discovery: why an attached printer of the vendor is
// missing from the list, seen as a user without privileges.
#include "fake_usb_tree.h"
#include "frame_peer.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace Kestrum {
namespace {

// What stands behind the fake tree's printer entry in a case. None adds a USB device without any
// printer entry, while Missing has an entry whose target does not exist. Open, Denied and
// HeldExclusively all lead to a pseudo-terminal and differ in its mode bits and in who holds it.
enum class Node { None, Missing, Open, Denied, HeldExclusively, Folder };

struct DiagnosisCase {
    const char* name;
    Node node;
    UsbAccess expected;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case shows its name instead of
// the struct's raw bytes.
void PrintTo(const DiagnosisCase& c, std::ostream* out)
{
    *out << c.name;
}

// What the unprivileged child reports back: one line per device.
std::string describe(const std::vector<UsbDeviceDiagnosis>& devices)
{
    // Each holder is followed by a comma, so a device held by process 123 ends in "|123," and one
    // without holders ends in a bare "|".
    std::string text;
    for (const UsbDeviceDiagnosis& device : devices) {
        text += std::to_string(int(device.access)) + "|" + device.location + "|" + device.product + "|"
            + device.path + "|";
        for (int holder : device.holders)
            text += std::to_string(holder) + ",";
        text += "\n";
    }
    return text;
}

// A process of the unprivileged user that holds the terminal open in
// exclusive mode, as the printer driver holds a node another program opened.
class ExclusiveHolder {
public:
    // Returns only once the child has the terminal, so the caller can diagnose at once. The ready
    // pipe carries the child's outcome, the release pipe keeps the child alive until destruction.
    explicit ExclusiveHolder(const std::string& path)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe");
        pid = ::fork();
        // The child must close its own copy of release[1]: while that stays open, its read of
        // release[0] would never see the end of the pipe.
        if (pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // O_NOCTTY keeps the terminal from becoming the child's controlling terminal.
            const int fd = dropToNobody() ? ::open(path.c_str(), O_RDWR | O_NOCTTY) : -1;
            const char outcome = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &outcome, 1);
            // Nothing is ever written to this pipe. The read ends when the parent closes its end,
            // and until then the terminal stays open.
            char ignored;
            (void)!::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // Starts as a failure, so a child that dies before writing counts as one.
        char outcome = 'n';
        (void)!::read(ready[0], &outcome, 1);
        ::close(ready[0]);
        if (outcome != 'y')
            throw std::runtime_error("the holder could not take the terminal");
    }
    // The close has to come first: the child waits for the pipe to end, so waiting for the child
    // before that would hang.
    ~ExclusiveHolder()
    {
        ::close(release[1]);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;

private:
    int release[2] = { -1, -1 };
};

class UsbDiagnosis : public ::testing::TestWithParam<DiagnosisCase> { };

TEST_P(UsbDiagnosis, NamesWhatStandsInTheWay)
{
    const DiagnosisCase& c = GetParam();
    FakeUsbTree tree;
    Pty pty;
    std::string expectedPath;
    switch (c.node) {
    case Node::None:
        tree.addUsbDevice("1-1.4", KESTRUM_USB_VENDOR_ID, "KV718 Duplex");
        break;
    case Node::Missing:
        expectedPath = tree.addPrinter("lp0", "1-1.4", KESTRUM_USB_VENDOR_ID, "/nonexistent/usb/lp0");
        break;
    case Node::Folder:
        expectedPath = tree.addPrinter("lp0", "1-1.4", KESTRUM_USB_VENDOR_ID, tree.root.string());
        break;
    // The terminal is opened by another user here, so mode 0666 is what lets it in and mode 0 is
    // what refuses it.
    default:
        ASSERT_EQ(::chmod(pty.slavePath.c_str(), c.node == Node::Denied ? 0 : 0666), 0);
        expectedPath = tree.addPrinter("lp0", "1-1.4", KESTRUM_USB_VENDOR_ID, pty.slavePath);
    }
    // Declared outside the condition so that the holder lives through the diagnosis below.
    std::unique_ptr<ExclusiveHolder> holder;
    if (c.node == Node::HeldExclusively)
        holder = std::make_unique<ExclusiveHolder>(pty.slavePath);

    // As root, neither mode 0 nor exclusive mode would stop the open, and the Denied and
    // HeldExclusively cases would prove nothing.
    const std::string seen = runUnprivileged([] { return describe(Comms().diagnoseUsbDevices()); });

    const std::string holders = holder ? std::to_string(holder->pid) + "," : "";
    EXPECT_EQ(
        seen, std::to_string(int(c.expected)) + "|1-1.4|KV718 Duplex|" + expectedPath + "|" + holders + "\n");
}

// The first two cases share an access value and are told apart by the path, which is empty only
// when no driver is bound.
INSTANTIATE_TEST_SUITE_P(EachObstacle, UsbDiagnosis,
    ::testing::Values(DiagnosisCase { "no driver bound", Node::None, UsbAccess::NoPrinterNode },
        DiagnosisCase { "driver bound, node missing", Node::Missing, UsbAccess::NoPrinterNode },
        DiagnosisCase { "node opens", Node::Open, UsbAccess::Opens },
        DiagnosisCase { "no permission", Node::Denied, UsbAccess::NoPermission },
        DiagnosisCase { "held by another program", Node::HeldExclusively, UsbAccess::Busy },
        DiagnosisCase { "node is no device", Node::Folder, UsbAccess::OpenFailed }),
    [](const ::testing::TestParamInfo<DiagnosisCase>& info) {
        // Test names may hold only letters, digits and underscores: "driver bound, node missing"
        // becomes "driver_bound__node_missing".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(UsbDiagnosisList, OnlyTheVendorsDevicesInPortOrder)
{
    // Added as 2-1, 1-3, 1-2 and expected as 1-2, 2-1, so neither the order of adding nor the
    // other vendor's device may show through.
    FakeUsbTree tree;
    Pty pty;
    tree.addUsbDevice("2-1", KESTRUM_USB_VENDOR_ID, "KV718");
    tree.addUsbDevice("1-3", "04b8", "Someone else's printer");
    const std::string node = tree.addPrinter("lp4", "1-2", KESTRUM_USB_VENDOR_ID, pty.slavePath);

    const auto devices = Comms().diagnoseUsbDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].location, "1-2");
    EXPECT_EQ(devices[0].path, node);
    EXPECT_EQ(devices[1].location, "2-1");
    EXPECT_EQ(devices[1].access, UsbAccess::NoPrinterNode);
    EXPECT_TRUE(devices[1].path.empty());
}

} // namespace
} // namespace Kestrum
