// The update service's framing and the version rule, without sockets.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "meetingcore/procedures/UpdateProtocol.h"
#include "meetingcore/procedures/tests/UpdtTestServer.h"

namespace {

// Runs the command through the shell and gathers its standard output. The exit status is dropped
// and a failed popen gives an empty string, so a tool that cannot run shows up as a mismatch with
// the expected text.
std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
        pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();  // xmllint ends the value with a newline
    return out;
}

TEST(UpdateVersions, ComparePartByPartAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"03.09.00.10", "03.09.00.9", 1},
        {"3.10", "3.9", 1},
        {"03.10.00.00", "03.09.00.01", 1},
        {"3.9.0.2", "03.09.00.01", 1},
        {"03.09.00.01", "3.9.0.1", 0},
        {"3.9", "3.9.0", 0},
        {"", "03.09.00.01", -1},
        {"", "", 0},
        {"3.9a", "3.9b", -1},
        {"10", "9", 1},
        {"99999999999999999999.1", "99999999999999999998.9", 1},
    };
    for (const Case& c : cases) {
        const int r = CompareVersionText(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        const int back = CompareVersionText(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(UpdateVersions, DecideTheResult) {
    struct Case {
        const char* min;
        const char* latest;
        int result;
    } cases[] = {
        {"", "", UPDATE_RESULT_NONE},
        {"03.09.00.01", "03.09.00.01", UPDATE_RESULT_NONE},
        {"", "03.09.00.10", UPDATE_RESULT_OPTIONAL},
        {"03.09.00.10", "", UPDATE_RESULT_REQUIRED},
        {"03.09.00.02", "03.09.00.00", UPDATE_RESULT_REQUIRED},
        {"03.09.00.00", "3.9.0.2", UPDATE_RESULT_OPTIONAL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideUpdateResult(c.min, c.latest, "03.09.00.01"), c.result) << c.min << "/" << c.latest;
    // A client above both: current.
    EXPECT_EQ(DecideUpdateResult("03.09.00.01", "03.09.00.01", "03.09.00.10"), UPDATE_RESULT_NONE);
}

TEST(UpdateRequest, FramingAndTextAsAnOutsideReaderSeesThem) {
    std::string request;
    ASSERT_TRUE(WriteVersionReq("QVS001", "03.09.00.01", request));
    ASSERT_GE(request.size(), 8u);
    EXPECT_EQ(request.substr(0, 4), "UPDT");
    // The length is little-endian and counts the 8-byte header. The text expected below has 85
    // bytes, so the total is 93 and the four bytes are 5D 00 00 00. The top byte is widened to
    // unsigned before the shift by 24, which could otherwise reach the sign bit of an int.
    const uint32_t total = static_cast<uint8_t>(request[4]) | static_cast<uint8_t>(request[5]) << 8 |
                           static_cast<uint8_t>(request[6]) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(request[7])) << 24;
    EXPECT_EQ(total, request.size());
    const std::string text = request.substr(8);
    EXPECT_EQ(
        text,
        "<cmd id=\"10000\" ver=\"0\"><ProductID val=\"QVS001\" /><Version val=\"03.09.00.01\" /></cmd>");
    char path[] = "/tmp/qvupdtXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it. mkstemp was needed only to create a unique name, so its
    // descriptor is closed first.
    std::ofstream(path) << text;
    EXPECT_EQ(RunTool(std::string("xmllint --xpath 'string(/cmd/ProductID/@val)' ") + path), "QVS001");
    EXPECT_EQ(RunTool(std::string("xmllint --xpath 'string(/cmd/Version/@val)' ") + path), "03.09.00.01");
    EXPECT_EQ(RunTool(std::string("xmllint --xpath 'string(/cmd/@id)' ") + path), "10000");
    unlink(path);

    // A text that does not fit the 1,024-byte request is not built.
    EXPECT_FALSE(WriteVersionReq(std::string(1000, 'p'), "1", request));
}

// GoogleTest builds a new fixture for each test, so collector and outputs start fresh. The outputs
// begin with marker values, which lets a test tell a field that Feed wrote from one it left alone.
class ReplyCollector : public ::testing::Test {
protected:
    // Passes the bytes on for a client at 03.09.00.01. True means the reply is settled, for good
    // or ill, and the verdict is then in result; false means more bytes are awaited.
    bool Feed(const std::string& bytes) {
        return collector.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "03.09.00.01",
                              result, minVersion, newVersion, urls);
    }
    CUpdateReplyCollector collector;
    int result = -1;
    std::string minVersion = "(min)", newVersion = "(new)";
    std::list<std::string> urls;
};

TEST_F(ReplyCollector, ByteByByteUntilTheAnnouncedLength) {
    qvtest::UpdtTestServer::Answer a;
    a.newVersion = "03.10.00.00";
    a.urls = {"http://a/1", "http://b/2"};
    const std::string reply = qvtest::UpdtTestServer::Reply(qvtest::UpdtTestServer::ReplyXml(a));
    // Stops one byte short of the end, so each of these calls must still ask for more. The
    // assertion ends the test at the first early completion.
    for (size_t i = 0; i + 1 < reply.size(); ++i) ASSERT_FALSE(Feed(reply.substr(i, 1))) << i;
    ASSERT_TRUE(Feed(reply.substr(reply.size() - 1)));
    EXPECT_EQ(result, UPDATE_RESULT_OPTIONAL);
    EXPECT_EQ(newVersion, "03.10.00.00");
    EXPECT_EQ(minVersion, "(min)") << "a missing field leaves the text";
    EXPECT_EQ(urls, (std::list<std::string>{"http://a/1", "http://b/2"}));
}

TEST_F(ReplyCollector, Failures) {
    using S = qvtest::UpdtTestServer;
    S::Answer a;
    a.minVersion = "04";
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"a whole reply", S::Reply(S::ReplyXml(a)), UPDATE_RESULT_REQUIRED},
        {"announced under 8, text already there", S::Reply(S::ReplyXml(a), 3), UPDATE_RESULT_REQUIRED},
        {"announced under 8, nothing after the header", S::Reply("", 3), UPDATE_RESULT_FAILED},
        {"unreadable XML", S::Reply("<cmd id=\"10010\"><x</cmd>"), UPDATE_RESULT_FAILED},
        {"no command number", S::Reply("<cmd><NewVersion val=\"9\" /></cmd>"), UPDATE_RESULT_FAILED},
        {"another command", S::Reply(S::ReplyXml(a, 10000)), UPDATE_RESULT_FAILED},
        {"longer than 2,048 bytes", S::Reply(S::ReplyXml(a) + std::string(2048, ' ')), UPDATE_RESULT_FAILED},
    };
    for (const Case& c : cases) {
        // One collector serves all cases, so bytes of the previous reply must go first. Setting
        // result back to -1 keeps an old verdict from satisfying the next check.
        collector.Reset();
        result = -1;
        EXPECT_TRUE(Feed(c.bytes)) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST_F(ReplyCollector, AFullBufferIsParsedAndOneByteMoreFails) {
    const std::string head = "<cmd id=\"10010\"><NewVersion val=\"03.09.00.01\" />";
    const std::string tail = "</cmd>";
    // The padding fills the reply to exactly 2,048 bytes: 8 for the header, 48 for head and 6 for
    // tail leave 1,986 spaces.
    const std::string xml = head + std::string(2048 - 8 - head.size() - tail.size(), ' ') + tail;
    const std::string reply = qvtest::UpdtTestServer::Reply(xml);
    ASSERT_EQ(reply.size(), 2048u);
    // Announced longer than it is: the collector waits, then the last byte
    // that still fits completes nothing, the next one fails.
    const std::string announcedLonger = qvtest::UpdtTestServer::Reply(xml, 4000);
    EXPECT_FALSE(Feed(announcedLonger));
    EXPECT_TRUE(Feed("x"));
    EXPECT_EQ(result, UPDATE_RESULT_FAILED);
    // After the reset the same XML with its true length completes at the limit. Its new version
    // equals the client's, hence NONE.
    collector.Reset();
    EXPECT_TRUE(Feed(reply));
    EXPECT_EQ(result, UPDATE_RESULT_NONE);
}

}  // namespace
