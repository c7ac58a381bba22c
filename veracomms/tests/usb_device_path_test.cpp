/*
 * Checks the two parsers that take a vendor id, a product id and an instance out of Windows device
 * names. Interface paths separate their parts with '#', instance ids with backslashes, and each
 * form has its own table of NameCase rows and its own test. The bool result says whether the text
 * was accepted, and only then are all three fields compared.
 */
#include "usb_device_path.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

struct NameCase {
    const char* label;
    const char* text;
    bool parses;
    // The expected fields; rows that must be refused leave them empty, as they are not compared
    // then.
    const char* vendorId;
    const char* productId;
    const char* instance;
};

// Shows the parsed text in a failure message, as the label is already part of the test's name.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.text;
}

class InterfacePaths : public testing::TestWithParam<NameCase> { };

TEST_P(InterfacePaths, YieldTheIdsAndInstanceOrNothing)
{
    const NameCase& c = GetParam();
    UsbDeviceName name { "keep", "keep", "keep" };
    ASSERT_EQ(parseUsbInterfacePath(c.text, name), c.parses);
    if (!c.parses) {
        EXPECT_EQ(name.vendorId, "keep") << "a refused path must leave the result alone";
        return;
    }
    EXPECT_EQ(name.vendorId, c.vendorId);
    EXPECT_EQ(name.productId, c.productId);
    EXPECT_EQ(name.instance, c.instance);
}

// The ids come out in lower case, 00AB as 00ab, while the instance keeps its case. An "&mi_01"
// after the product id is accepted and dropped, but a fifth digit as in 00421 is refused, as are a
// three-digit vendor id and one with a "g" in it. The path also needs a non-empty instance and the
// class part that follows it.
INSTANTIATE_TEST_SUITE_P(Windows, InterfacePaths,
    testing::Values(NameCase { "LowerCase",
                        R"(\\?\usb#vid_3f1c&pid_0042#KV7180042137#{28d78fad-5a12-11d1-ae5b-0000f803a8c2})",
                        true, "3f1c", "0042", "KV7180042137" },
        NameCase { "UpperCaseIdsKeepInstanceCase",
            R"(\\?\USB#VID_3F1C&PID_00AB#Kv71#{28D78FAD-5A12-11D1-AE5B-0000F803A8C2})", true, "3f1c", "00ab",
            "Kv71" },
        NameCase { "CompositeInterface", R"(\\?\usb#vid_3f1c&pid_0042&mi_01#7&1a2b&0&0001#{28d78fad})", true,
            "3f1c", "0042", "7&1a2b&0&0001" },
        NameCase { "OtherBus", R"(\\?\hid#vid_3f1c&pid_0042#x#{guid})", false, "", "", "" },
        NameCase { "NoInterfaceClass", R"(\\?\usb#vid_3f1c&pid_0042#KV718)", false, "", "", "" },
        NameCase { "EmptyInstance", R"(\\?\usb#vid_3f1c&pid_0042##{guid})", false, "", "", "" },
        NameCase { "ShortVendor", R"(\\?\usb#vid_3f1&pid_0042#x#{guid})", false, "", "", "" },
        NameCase { "NotHex", R"(\\?\usb#vid_3g1c&pid_0042#x#{guid})", false, "", "", "" },
        NameCase { "TrailingJunkAfterIds", R"(\\?\usb#vid_3f1c&pid_00421#x#{guid})", false, "", "", "" },
        NameCase { "DevicePathOfLinux", "/dev/usb/lp0", false, "", "", "" }),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

class InstanceIds : public testing::TestWithParam<NameCase> { };

TEST_P(InstanceIds, YieldTheIdsAndInstanceOrNothing)
{
    const NameCase& c = GetParam();
    UsbDeviceName name;
    ASSERT_EQ(parseUsbInstanceId(c.text, name), c.parses);
    if (!c.parses)
        return;
    EXPECT_EQ(name.vendorId, c.vendorId);
    EXPECT_EQ(name.productId, c.productId);
    EXPECT_EQ(name.instance, c.instance);
}

// Exactly three parts are accepted: USB, the ids and the instance. A fourth part or a missing
// instance is refused, and so is the USBPRINT prefix. An '&' within the instance belongs to it, as
// in 5&2f3a&0&4, whereas "&MI_00" after the product id is dropped.
INSTANTIATE_TEST_SUITE_P(Windows, InstanceIds,
    testing::Values(
        NameCase { "Serial", R"(USB\VID_3F1C&PID_0042\KV7180042137)", true, "3f1c", "0042", "KV7180042137" },
        NameCase { "PortDerived", R"(USB\VID_3F1C&PID_0042\5&2f3a&0&4)", true, "3f1c", "0042", "5&2f3a&0&4" },
        NameCase { "InterfaceOfComposite", R"(USB\VID_3F1C&PID_0042&MI_00\6&1&0&0000)", true, "3f1c", "0042",
            "6&1&0&0000" },
        NameCase { "PrinterChild", R"(USBPRINT\KESTRUMKV718\7&abc&0&USB001)", false, "", "", "" },
        NameCase { "MoreParts", R"(USB\VID_3F1C&PID_0042\A\B)", false, "", "", "" },
        NameCase { "NoInstance", R"(USB\VID_3F1C&PID_0042)", false, "", "", "" }),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace Kestrum
