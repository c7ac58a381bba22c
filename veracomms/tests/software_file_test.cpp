/*
 * Runs classifySoftwareFile over a table of small files and compares the kind it returns. In these
 * cases a file is Raw unless it opens with parsable XML ended by a 0x00; such text is a Frame when
 * update-software sits directly under prn, and NotAnUpdate otherwise.
 */
#include "software_file.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

struct FileCase {
    const char* name;
    // A std::string, because the files hold zero bytes that a C string would stop at.
    std::string bytes;
    SoftwareFileKind kind;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoftwareFileClassification : public ::testing::TestWithParam<FileCase> { };

TEST_P(SoftwareFileClassification, SortsFilesByTheirText)
{
    const auto& bytes = GetParam().bytes;
    EXPECT_EQ(classifySoftwareFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        GetParam().kind);
}

using namespace std::string_literals;

// The s suffix keeps the bytes from the first \0 onwards, which a plain literal would lose. The
// noTerminator case has no 0x00 at all, so even its well-formed text counts as Raw.
INSTANTIATE_TEST_SUITE_P(Files, SoftwareFileClassification,
    ::testing::Values(FileCase { "empty", "", SoftwareFileKind::Raw },
        FileCase { "frame", "<prn><update-software/><binary-size>0</binary-size></prn>\0\1\2\3\4"s,
            SoftwareFileKind::Frame },
        FileCase { "frameWithDeclaration",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><prn><update-software/></prn>\0"s,
            SoftwareFileKind::Frame },
        FileCase { "updateElementNotUnderPrn", "<prn><x><update-software/></x></prn>\0"s,
            SoftwareFileKind::NotAnUpdate },
        FileCase { "otherRoot", "<job><update-software/></job>\0"s, SoftwareFileKind::NotAnUpdate },
        FileCase { "otherCommand", "<prn><get/></prn>\0"s, SoftwareFileKind::NotAnUpdate },
        FileCase { "leadingSpace", " <prn><update-software/></prn>\0"s, SoftwareFileKind::Raw },
        FileCase { "noTerminator", "<prn><update-software/></prn>", SoftwareFileKind::Raw },
        FileCase { "unparsableText", "<prn><update-software></prn>\0"s, SoftwareFileKind::Raw },
        FileCase { "zeroRightAfterBracket", "<\0<prn><update-software/></prn>"s, SoftwareFileKind::Raw }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum
