// The trace of a printer session, written from what the library reports of its
// traffic: frames put together from the pieces they moved in, their checksums
// checked, failed transfers named, and the session's start and end.
#include "trace_log.h"
#include "trace_session.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Kestrum::Traffic;
using Kestrum::TrafficDirection;

// Frames with the checksum worked out apart from the code under test.
const std::string Settled
    = std::string("<prn><binary-size>0</binary-size></prn>", 39) + '\0' + "\xDB\x99\x55\xC0";
const std::string WithPayload = std::string("<prn><binary-size>3</binary-size><get-response/></prn>", 54)
    + '\0' + "ABC" + "\x79\xC3\x5C\x09";

Traffic moved(TrafficDirection direction, const std::string& bytes)
{
    return { direction, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), false };
}

Traffic failed(TrafficDirection direction, std::size_t size)
{
    return { direction, nullptr, size, true };
}

// The headlines of the trace, without their time stamps.
std::vector<std::string> headlines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    const std::regex stamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (.*)$)");
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        if (std::regex_match(line, match, stamped))
            lines.push_back(match[1]);
    }
    return lines;
}

struct TraceCase {
    const char* name;
    std::vector<std::string> pieces; // consecutive pieces of one direction's bytes
    TrafficDirection direction;
    bool failsAfter; // the next transfer of that direction fails
    std::size_t failedSize;
    std::vector<std::string> expected; // between "session opened" and "session closed"
};

void PrintTo(const TraceCase& c, std::ostream* out)
{
    *out << c.name;
}

class TraceOfTraffic : public ::testing::TestWithParam<TraceCase> { };

TEST_P(TraceOfTraffic, HeadlinesSayWhatMoved)
{
    const TraceCase& param = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("session.trace").toStdString();
    {
        TraceLog log(path, true);
        const auto session = std::make_shared<TraceSession>(log);
        const Kestrum::TrafficObserver observe = traceObserver(session);
        session->opened("printer");
        for (const std::string& piece : param.pieces)
            observe(moved(param.direction, piece));
        if (param.failsAfter)
            observe(failed(param.direction, param.failedSize));
    }
    std::vector<std::string> expected { "-- session opened to printer" };
    expected.insert(expected.end(), param.expected.begin(), param.expected.end());
    expected.push_back("-- session closed");
    EXPECT_EQ(headlines(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Sessions, TraceOfTraffic,
    ::testing::Values(TraceCase { "SentWhole", { Settled }, TrafficDirection::Sent, false, 0,
                          { "-> frame: text 39 bytes, payload 0 bytes, checksum C05599DB (matches)" } },
        TraceCase { "ReceivedInPieces",
            { WithPayload.substr(0, 10), WithPayload.substr(10, 47), WithPayload.substr(57) },
            TrafficDirection::Received, false, 0,
            { "<- frame: text 54 bytes, payload 3 bytes, checksum 095CC379 (matches)" } },
        TraceCase { "ReceivedDamaged", { WithPayload.substr(0, 55) + "ABD" + WithPayload.substr(58) },
            TrafficDirection::Received, false, 0,
            { "<- frame: text 54 bytes, payload 3 bytes, checksum 095CC379 (DOES NOT MATCH)" } },
        TraceCase { "NoReply", {}, TrafficDirection::Received, true, 0,
            { "<- nothing transferred: no bytes arrived in time, or the connection closed" } },
        TraceCase { "ReplyCutInPayload", { WithPayload.substr(0, 56) }, TrafficDirection::Received, true, 2,
            { "<- incomplete frame: payload 1 of 3 bytes; a read of 2 bytes did not complete in time, or the "
              "connection closed" } },
        TraceCase { "WriteRefused", {}, TrafficDirection::Sent, true, 44,
            { "-> nothing transferred: a write of 44 bytes failed" } },
        TraceCase { "LeftIncomplete", { Settled.substr(0, 20) }, TrafficDirection::Sent, false, 0,
            { "-> incomplete frame: 20 bytes of text and no terminator; the session closed" } }),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

// A printer that never opened leaves no session in the trace, whatever its
// observer was given.
TEST(TraceOfTraffic, NothingForAPrinterThatNeverOpened)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("refused.trace").toStdString();
    {
        TraceLog log(path, true);
        const auto session = std::make_shared<TraceSession>(log);
        traceObserver(session);
    }
    EXPECT_EQ(headlines(path), std::vector<std::string> {});
}

} // namespace
