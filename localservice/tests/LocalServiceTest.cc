// The service core's own duties: one log line per command in each
// direction with every secret masked, and unreadable input dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framecore/zarivuve/WLog.h"
#include "framecore/zarivuve/WUtf8.h"
#include "localservice/ServiceLog.h"
#include "localservice/tests/ExpectedTexts.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

// Sends commands to the service through a Harness and judges it by the replies its sessions get
// and by h.logLines, the log lines gathered so far. One test does without the harness: it puts
// ServiceLog in front of the base library's file log and reads the file back. Log lines pile up
// across the sessions of a test, so a test that counts the lines of one step clears them first.
TEST(ServiceLog, EveryCommandIsOneLineAndNoSecretIsShown) {
    Harness h;
    uint32_t f = h.FrontAccountLogin("bob", "bob-pw", 1002);
    // The room login below needs this token, and the token is itself one of the secrets looked for
    // in the log.
    std::string token = h.Capture("$TOKEN");
    h.PeerClosed(f);
    uint32_t r = h.Room();
    h.Feed(r, RoomLogin(1002, 1002, "bob", 1, token, "board-pw"));
    h.Feed(r, "<cmd id=\"6517\"/>");
    h.Feed(r, "<cmd id=\"6511\"><ChairRight val=\"1\"/><ChairPwd val=\"chair-pw\"/></cmd>");
    // A password long enough that the client sends the login compressed.
    std::string longPw(300, 'p');
    uint32_t g = h.Front();
    h.Feed(g, UserLogin("carol", longPw));

    int recv = 0, sent = 0;
    for (auto const& line : h.logLines) {
        for (std::string secret :
             {std::string("bob-pw"), std::string("board-pw"), std::string("chair-pw"), token, longPw})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // rfind from position 0 matches only at the start of a line, so other log lines are not
        // counted.
        if (line.rfind("recv ", 0) == 0) ++recv;
        if (line.rfind("send ", 0) == 0) ++sent;
    }
    // 30000, 30004, 6501, 6517, 6511, 30000 in; 30001, 30005, 6601, 6602,
    // 6611, 6609, 30001 out.
    EXPECT_EQ(recv, 6);
    EXPECT_EQ(sent, 7);
    // The absence of secrets would also hold if the login were never logged, so the masked element
    // itself must be seen.
    bool masked = false;
    for (auto const& line : h.logLines)
        masked = masked || (line.find("recv room#") == 0 &&
                            line.find("<RoomPassword val=\"***\" />") != std::string::npos);
    EXPECT_TRUE(masked) << "the room login is logged with its password masked";
}

TEST(ServiceLog, LineBreaksInValuesStayOnOneLine) {
    Harness h;
    uint32_t a = h.EnterRoom("alice", "alice-pw", 1001);
    h.EnterRoom("bob", "bob-pw", 1001);
    // Drops the lines of both entries, so the two expected below come from this one text. Its
    // character reference turns into a real line feed when the XML is parsed.
    h.logLines.clear();
    h.Feed(a,
           "<cmd id=\"6512\"><SrcUserID val=\"1001\"/><DstUserID val=\"0\"/><Color val=\"0\"/>"
           "<Text val=\"two&#x0A;lines\"/></cmd>");
    ASSERT_EQ(h.logLines.size(), 2u);
    for (auto const& line : h.logLines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// The program's --log file is the base library's log: a line longer than it
// takes used to lose its line break there, and the next line was glued on.
TEST(ServiceLog, ALongLineSaysItWasCutAndKeepsItsLineBreakInTheLogFile) {
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("qv-servicelog-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "service.log";
    // One more ASCII byte moves the cut into the middle of a two-byte letter.
    for (std::string lead : {std::string(), std::string("x")}) {
        std::string long1 = "<cmd id=\"6612\"><Text val=\"" + lead;
        for (int i = 0; i < 2000; ++i) long1 += "\xC3\xA9";
        long1 += "\" /></cmd>";
        {
            // The inner block destroys this log before the file is read back.
            ZARIVUVE::WLog file(ZARIVUVE::WLOG_MODE_FILE, 3, path.c_str(), 0, nullptr);
            ServiceLog log([&](std::string const& line) { file.Print("%s\n", line.c_str()); });
            log.CommandText("send", "room#5", 6612, long1);
            log.CommandText("recv", "room#5", 6517, "<cmd id=\"6517\" />");
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> lines;
        std::string line;
        for (std::istringstream text(all.str()); std::getline(text, line);) {
            ASSERT_FALSE(line.empty()) << "every line ends with its break";
            // getline takes off only the line feed. The carriage return left over shows that the
            // line ended in CR LF, and it is removed before the texts are compared.
            ASSERT_EQ(line.back(), '\r');
            line.pop_back();
            if (line.rfind("send ", 0) == 0 || line.rfind("recv ", 0) == 0) lines.push_back(line);
        }
        // Both passes write to the same path, so this count also needs the second log to start the
        // file afresh.
        ASSERT_EQ(lines.size(), 2u) << all.str();
        // The marker gives the size of the whole line before the cut. "send room#5 6612 " is 17
        // bytes and the command is 26 + 4000 + 10 = 4036, so the first pass expects 4053 and the
        // second, with its extra x, 4054.
        const std::string marker = "... [cut: " + std::to_string(17 + long1.size()) + " bytes]";
        EXPECT_LE(lines[0].size(), ServiceLog::kMaxLine);
        // A UTF-8 character has at most 4 bytes, so leaving out a split one costs at most 3.
        EXPECT_GE(lines[0].size(), ServiceLog::kMaxLine - 3) << "cut no more than one character short";
        // Without this check a shorter line would make the subtraction below wrap around and
        // substr throw.
        ASSERT_GE(lines[0].size(), marker.size());
        EXPECT_EQ(lines[0].substr(lines[0].size() - marker.size()), marker);
        std::wstring wide;
        EXPECT_TRUE(ZARIVUVE::Utf8ToWide(lines[0], wide)) << "the cut keeps whole characters";
        EXPECT_EQ(lines[1], "recv room#5 6517 <cmd id=\"6517\" />");
    }
    fs::remove_all(dir);
}

TEST(LocalService, UnreadableInputIsLoggedAndDropped) {
    Harness h;
    uint32_t f = h.Front();
    struct Case {
        char const* name;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"flag only", std::string(1, '\0')},
        {"unknown form", std::string("\x02<cmd id=\"30000\"/>", 19)},
        {"broken zlib", std::string("\x01\x78\x9c\x01\x02", 5)},
        {"not XML", std::string(1, '\0') + "hello"},
        {"no id", std::string(1, '\0') + "<cmd/>"},
        {"another root", std::string(1, '\0') + "<command id=\"30000\"/>"},
    };
    // The cases fail at successive stages: the form byte, inflating, XML parsing, the root
    // element's name and the id. FeedPayload is used because the form byte is part of what is
    // tested.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        h.logLines.clear();
        h.FeedPayload(f, c.payload);
        EXPECT_EQ(h.Expect(f, {}), "");
        ASSERT_EQ(h.logLines.size(), 1u);
        EXPECT_NE(h.logLines[0].find("unreadable"), std::string::npos);
    }
    // The session stays usable.
    h.Feed(f, UserLogin("alice", "alice-pw"));
    EXPECT_EQ(h.Take(f).size(), 1u);
}

TEST(LocalService, CommandsOfTheOtherServerOrOutOfPlaceAreIgnored) {
    Harness h;
    uint32_t f = h.Front();
    // Elsewhere in these tests 6517 goes to a room session; here a front session gets it.
    h.Feed(f, "<cmd id=\"6517\"/>");
    uint32_t r = h.Room();
    h.Feed(r, UserLogin("alice", "alice-pw"));
    // This session has not logged in to a room, so even a room command is out of place on it.
    h.Feed(r, "<cmd id=\"6512\"><SrcUserID val=\"1\"/><DstUserID val=\"0\"/><Text val=\"x\"/></cmd>");
    EXPECT_EQ(h.Expect(f, {}), "");
    EXPECT_EQ(h.Expect(r, {}), "");
}

}  // namespace
}  // namespace LOCALSERVICE::test
