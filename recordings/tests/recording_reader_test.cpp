// The reader refuses a damaged or hostile recording whole, naming the line
// and what is wrong with it, and takes a sound one as written.
#include <recording_reader.h>

#include <veracomms/veracomms.h>

#include <QBuffer>

#include <gtest/gtest.h>

#include <string>

namespace {

// The limit of 16 bytes is small on purpose of the cases below: "abc" may be kept whole, 18 kept
// bytes are too many, and a payload of 1000 bytes is described by size and checksum alone.
const std::string Header
    = R"({"format":"corvanta-field-recording","version":1,"program":"corvanta-cli 1.0.0",)"
      R"("library":"1.4.0","transport":"tcp","printer":"127.0.0.1:9100",)"
      R"("started":"2027-01-04T22:40:00.000Z","payload-limit":16})"
      "\n";
const std::string Opened = R"({"event":"session-opened","ms":0,"detail":"127.0.0.1:9100"})"
                           "\n";
const std::string Request = R"({"frame":"sent","ms":1,"text":"<prn><get/></prn>"})"
                            "\n";

std::string crcHex(const std::string& bytes)
{
    // Eight digits and the terminating zero; %08X pads, so 0xABCD becomes "0000ABCD".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", Kestrum::crc32(bytes.data(), bytes.size()));
    return hex;
}

// A received frame carrying "abc" (base64 YWJj) or as declared.
std::string replyWith(const std::string& payload)
{
    // The payload goes in as raw JSON, unchecked, so that a case can declare a size or checksum
    // that is wrong.
    return R"({"frame":"received","ms":2,"text":"<prn><error/></prn>","payload":)" + payload + "}\n";
}

bool read(const std::string& content, recordings::Recording& recording, QString& problem)
{
    QByteArray bytes = QByteArray::fromStdString(content);
    // QBuffer works on the array it is given, so bytes must outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return recordings::readRecording(buffer, recording, &problem);
}

struct Hostile {
    // Also becomes the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    std::string content;
    const char* sentence; // the start of what the reader says
};

// GoogleTest finds this overload by the argument's type and shows the case's name instead of
// dumping the struct's raw bytes.
void PrintTo(const Hostile& hostile, std::ostream* out)
{
    *out << hostile.name;
}

class HostileRecording : public testing::TestWithParam<Hostile> { };

TEST_P(HostileRecording, IsRefusedNamingItsLine)
{
    recordings::Recording recording;
    QString problem;
    EXPECT_FALSE(read(GetParam().content, recording, problem));
    EXPECT_EQ(problem.toStdString().rfind(GetParam().sentence, 0), 0u) << problem.toStdString();
}

// Computed with the library's own CRC, so that the base64 cases carry the true checksum of "abc"
// and the fault they name is the one that counts.
const std::string abcCrc = crcHex("abc");

INSTANTIATE_TEST_SUITE_P(Table, HostileRecording,
    testing::Values(Hostile { "empty", "", "Line 1: the file is empty" },
        Hostile { "truncatedLine", Header + Opened + R"({"frame":"sent","ms":1,"te)",
            "Line 3: cut off before its end" },
        Hostile { "otherFormat",
            R"({"format":"something-else","version":1,"payload-limit":16})"
            "\n",
            "Line 1: not the header of a field recording" },
        Hostile { "otherVersion",
            R"({"format":"corvanta-field-recording","version":2,"payload-limit":16})"
            "\n",
            "Line 1: a recording of format version 2; this program reads version 1" },
        Hostile { "notJson", Header + "frame sent\n", "Line 2: not a JSON object" },
        Hostile { "hugeDeclaredSize", Header + Request + replyWith(R"({"size":1e15,"crc32":"00000000"})"),
            "Line 3: the payload size is no number of bytes from 0 to 104857600" },
        Hostile { "hugePayloadLimit",
            R"({"format":"corvanta-field-recording","version":1,"payload-limit":1e12})"
            "\n",
            "Line 1: the payload limit is no number of bytes from 0 to" },
        Hostile { "base64ShorterThanSize",
            Header + Request + replyWith(R"({"size":4,"crc32":")" + abcCrc + R"(","base64":"YWJj"})"),
            "Line 3: the payload's base64 does not match its size of 4 bytes" },
        Hostile { "base64NotBase64",
            Header + Request + replyWith(R"({"size":3,"crc32":")" + abcCrc + R"(","base64":"Y*Jj"})"),
            "Line 3: the payload's base64 does not match its size of 3 bytes" },
        Hostile { "crcMismatch",
            Header + Request + replyWith(R"({"size":3,"crc32":"DEADBEEF","base64":"YWJj"})"),
            "Line 3: the payload does not match its checksum DEADBEEF" },
        Hostile { "keptOverLimit",
            Header + Request
                + replyWith(R"({"size":18,"crc32":"00000000","base64":"AAAAAAAAAAAAAAAAAAAAAAAA"})"),
            "Line 3: a payload of 18 bytes is kept whole, over the recording's limit of 16" },
        Hostile { "lineFarTooLong",
            Header + R"({"frame":"sent","ms":1,"text":")" + std::string(7 * 1024 * 1024, 'x') + "\"}\n",
            "Line 2: longer than" },
        Hostile { "timeGoesBack",
            Header + Request
                + R"({"frame":"received","ms":0,"text":"<prn/>"})"
                  "\n",
            "Line 3: its time, 0 ms, comes before the line above it" },
        Hostile { "unknownDirection",
            Header
                + R"({"frame":"sideways","ms":1,"text":""})"
                  "\n",
            "Line 2: a frame is \"sent\" or \"received\"" },
        Hostile { "unknownEvent",
            Header
                + R"({"event":"party","ms":1})"
                  "\n",
            "Line 2: \"party\" is no event of a recording" },
        Hostile { "blankLine", Header + "\n" + Request, "Line 2: is empty" }),
    [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

TEST(SoundRecording, IsReadAsWritten)
{
    recordings::Recording recording;
    QString problem;
    // The last frame's 1000 bytes are over the limit of 16, yet the recording is sound: without
    // base64 the payload is not kept, and its size and checksum are read as declared.
    const std::string content = Header + Opened + Request
        + replyWith(R"({"size":3,"crc32":")" + abcCrc + R"(","base64":"YWJj"})")
        + R"({"frame":"sent","ms":3,"text":"<prn><set/></prn>","payload":{"size":1000,"crc32":"0000ABCD"}})"
          "\n"
        + R"({"event":"session-closed","ms":4})"
          "\n";
    ASSERT_TRUE(read(content, recording, problem)) << problem.toStdString();
    EXPECT_EQ(recording.header.printer.toStdString(), "127.0.0.1:9100");
    EXPECT_EQ(recording.header.payloadLimit, 16u);
    // An assertion rather than an expectation, so that the indexing below cannot run past the end.
    ASSERT_EQ(recording.entries.size(), 5u);
    const recordings::Frame& reply = recording.entries[2].frame;
    EXPECT_EQ(reply.direction, recordings::Direction::Received);
    EXPECT_TRUE(reply.payload.kept);
    EXPECT_EQ(reply.payload.bytes.toStdString(), "abc");
    const recordings::Frame& bySize = recording.entries[3].frame;
    EXPECT_FALSE(bySize.payload.kept);
    EXPECT_EQ(bySize.payload.size, 1000u);
    EXPECT_EQ(bySize.payload.crc, 0xABCDu);
    EXPECT_EQ(recording.entries[4].line, 6);
}

} // namespace
