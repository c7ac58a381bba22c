/*
 * Runs USB discovery against a fake device tree whose printers are pseudo-terminals answering with
 * prepared frames. The tree supplies names, locations and vendor ids, while the replies supply the
 * text of the descriptions. Peers must be serving before the query starts, since it asks each
 * matching device for its identity and waits for the answer.
 */
#include "fake_usb_tree.h"
#include "frame_peer.h"

#include <gtest/gtest.h>

#include <map>

namespace Kestrum {
namespace {

using Identity = std::vector<std::pair<std::string, std::string>>;

// A pseudo-terminal printer that answers every request with one reply.
struct PtyPrinter {
    // The reply is captured by value, so the handler does not depend on the constructor's argument
    // once that is gone.
    explicit PtyPrinter(std::vector<std::uint8_t> reply)
        : peer([reply](const Command&) { return PeerReply { reply }; })
    {
        peer.serve(pty.master);
    }
    // Declared before the peer that serves its master side, so it is built first and destroyed
    // last.
    Pty pty;
    FramePeer peer;
};

std::vector<std::uint8_t> identityReply(const Identity& identity)
{
    return settingsReply("get-response", identity);
}

const Identity FullIdentity { { "id-manufacturer", "Kestrum" }, { "id-model-name", "KX-200" },
    { "id-printer-serial", "S-0001" } };

TEST(Discovery, EmptyTreeGivesAnEmptyList)
{
    FakeUsbTree tree;
    Comms comms;
    EXPECT_TRUE(comms.getUsbPrinterInfos().empty());
    // With the directory itself gone the answer must still be an empty list, not an exception.
    std::filesystem::remove_all(tree.root / "sys" / "class");
    EXPECT_TRUE(comms.getUsbPrinterInfos().empty());
}

TEST(Discovery, ListsAnsweringPrintersOfTheVendorInDeviceOrder)
{
    FakeUsbTree tree;
    PtyPrinter first(identityReply(FullIdentity));
    PtyPrinter second(identityReply({ { "id-manufacturer", "Kestrum" }, { "id-printer-serial", "S-0002" } }));
    PtyPrinter foreign(identityReply(FullIdentity));
    // lp10 is added first and also sorts before lp2 as text, so neither the order of adding nor a
    // plain comparison of names gives the expected list.
    const std::string secondPath
        = tree.addPrinter("lp10", "3-2", KESTRUM_USB_VENDOR_ID, second.pty.slavePath);
    const std::string firstPath = tree.addPrinter("lp2", "1-1.4", KESTRUM_USB_VENDOR_ID, first.pty.slavePath);
    // This one would answer with a full identity; only its vendor id keeps it out of the list.
    tree.addPrinter("lp3", "1-1.5", "04b8", foreign.pty.slavePath);

    Comms comms;
    const auto infos = comms.getUsbPrinterInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].description, "Kestrum KX-200 (S-0001)");
    EXPECT_EQ(infos[0].location, "1-1.4");
    EXPECT_EQ(infos[0].path, firstPath);
    // No model name: the two spaces stay.
    EXPECT_EQ(infos[1].description, "Kestrum  (S-0002)");
    EXPECT_EQ(infos[1].location, "3-2");
    EXPECT_EQ(infos[1].path, secondPath);

    // A device of another vendor must not even be sent a request, as it might take the bytes for
    // something to print.
    EXPECT_TRUE(foreign.peer.requests().empty());
    ASSERT_EQ(first.peer.requests().size(), 1u);
    EXPECT_NE(
        first.peer.requests()[0].find("<get><param id=\"id-manufacturer\"/><param id=\"id-model-name\"/>"
                                      "<param id=\"id-printer-serial\"/></get>"),
        std::string::npos);
}

TEST(Discovery, DevicesThatFailAreLeftOut)
{
    FakeUsbTree tree;
    PtyPrinter good(identityReply(FullIdentity));
    auto broken = identityReply(FullIdentity);
    // Spoils the checksum only, so the device opens and answers but its identity must not be used.
    broken.back() ^= 0x80;
    PtyPrinter garbled(broken);
    tree.addPrinter("lp0", "1-1", KESTRUM_USB_VENDOR_ID, garbled.pty.slavePath);
    tree.addPrinter("lp1", "1-2", KESTRUM_USB_VENDOR_ID, "/nonexistent/pts/99");
    const std::string goodPath = tree.addPrinter("lp2", "1-3", KESTRUM_USB_VENDOR_ID, good.pty.slavePath);

    Comms comms;
    const auto infos = comms.getUsbPrinterInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].path, goodPath);
    // One request means that the garbled device was reached, and that a bad answer is not followed
    // by a second try.
    EXPECT_EQ(garbled.peer.requests().size(), 1u);
}

TEST(Discovery, VendorIdIsComparedWithoutRegardToCase)
{
    FakeUsbTree tree;
    PtyPrinter printer(identityReply(FullIdentity));
    std::string upper = KESTRUM_USB_VENDOR_ID;
    // The cast to unsigned char matters because toupper is undefined for negative values, which a
    // plain char can hold.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    tree.addPrinter("lp0", "2-1", upper, printer.pty.slavePath);
    Comms comms;
    EXPECT_EQ(comms.getUsbPrinterInfos().size(), 1u);
}

} // namespace
} // namespace Kestrum
