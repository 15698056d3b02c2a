// The configuration file: the shipped default, and what a broken one says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framecore/zarivuve/tests/TiXmlParseWatch.h"
#include "localservice/ServiceConfig.h"

namespace LOCALSERVICE {
namespace {

// Finds the default file in one of two ways: under the source root that QV_SOURCE_DIR names, or
// relative to the path the compiler recorded for this test. A relative __FILE__ gives a relative
// result, which then depends on the working directory.
std::string DefaultFile() {
    if (char const* src = std::getenv("QV_SOURCE_DIR"))
        return std::string(src) + "/localservice/localservice.xml";
    // Run outside CTest: beside this test's folder.
    std::string here = __FILE__;
    // Cutting at the last "/tests/" turns ".../localservice/tests/ServiceConfigTest.cc" into
    // ".../localservice/localservice.xml". Searching from the end keeps a checkout that itself
    // lies under a folder named tests from being cut too early.
    return here.substr(0, here.rfind("/tests/")) + "/localservice.xml";
}

TEST(ServiceConfig, TheShippedDefaultIsWellFormedAndComplete) {
    // The outside check runs only where the shell finds xmllint. Elsewhere the load below is the
    // only proof that the file parses.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout " + DefaultFile()).c_str()), 0);
    }
    ServiceConfig c;
    std::string err;
    // A fatal assertion, because the checks below read what the load filled in.
    ASSERT_TRUE(LoadServiceConfig(DefaultFile(), c, err)) << err;
    EXPECT_EQ(c.loginPort, 1089);
    EXPECT_EQ(c.filePort, 1093);
    EXPECT_EQ(c.fileAppId, 40);
    EXPECT_EQ(c.transferAppId, 41);
    EXPECT_TRUE(c.enableSaveFile);
    EXPECT_EQ(c.frontAppId, 20);
    EXPECT_FALSE(c.chairPassword.empty());
    ASSERT_GE(c.accounts.size(), 2u);
    bool withPassword = false, without = false, anonymous = false, chair = false;
    // Gathers over all rooms which kinds occur, so the default may list them in any order. The
    // conditional yields one of the two flags itself, and the assignment sets that one.
    for (auto const& r : c.rooms) {
        (r.password.empty() ? without : withPassword) = true;
        anonymous = anonymous || r.anonymous;
        // Compares only the number of features with the built-in set: a room keeps the full list,
        // whether or not the file changes single values.
        EXPECT_EQ(r.features.size(), DefaultRoomFeatures().size());
    }
    for (auto const& a : c.accounts) chair = chair || a.right == kRightChair;
    EXPECT_TRUE(withPassword && without && anonymous && chair);
    EXPECT_TRUE(c.faults.empty()) << "the default injects nothing";
}

// Parses one text that sets nearly every part and reads each value back. Two things are left out
// on purpose, the file port and the account's display name, to show what the parser puts in their
// place.
TEST(ServiceConfig, ReadsEveryPart) {
    std::string text = R"(<LocalService>
      <Network host="127.0.0.2" loginPort="0" roomPort="4000" groupPorts="4001,4002"/>
      <Front appId="21" nodeId="N1" firstGuestId="7"/>
      <RoomServer nodeId="R1" compress="0"/>
      <FileServer appId="50" transferAppId="51" enableSaveFile="0" maxFileBytes="1000" maxSubFiles="7"/>
      <Update productId="P" newVersion="1.2" minVersion="1.0"><DownloadURL>u1</DownloadURL><DownloadURL>u2</DownloadURL></Update>
      <ChairPassword>cp</ChairPassword>
      <Accounts><Account id="5" name="eve" password="pw" right="3" tel="1"/></Accounts>
      <Rooms><Room id="9" name="R" password="rp" members="eve" anonymous="0" lock="1" enableChat="0">
        <Features VideoWidth="640" EnableWB="0"/><Welcome>hi</Welcome></Room></Rooms>
      <Faults><Fault>refuse</Fault></Faults>
    </LocalService>)";
    ServiceConfig c;
    std::string err;
    ASSERT_TRUE(ParseServiceConfig(text, c, err)) << err;
    EXPECT_EQ(c.host, "127.0.0.2");
    EXPECT_EQ(c.loginPort, 0);
    EXPECT_EQ(c.groupPorts, (std::vector<uint16_t>{4001, 4002}));
    EXPECT_EQ(c.filePort, 0) << "a configuration without a file port takes a free one";
    EXPECT_EQ(c.fileAppId, 50);
    EXPECT_EQ(c.transferAppId, 51);
    EXPECT_FALSE(c.enableSaveFile);
    EXPECT_EQ(c.maxFileBytes, 1000u);
    EXPECT_EQ(c.maxSubFiles, 7u);
    EXPECT_EQ(c.frontAppId, 21);
    EXPECT_EQ(c.frontNodeId, "N1");
    EXPECT_EQ(c.firstGuestId, 7u);
    EXPECT_EQ(c.roomSrvNodeId, "R1");
    EXPECT_FALSE(c.compress);
    EXPECT_EQ(c.minVersion, "1.0");
    EXPECT_EQ(c.downloadUrls, (std::vector<std::string>{"u1", "u2"}));
    // Fatal, since accounts[0] is read next; the same holds for the rooms below.
    ASSERT_EQ(c.accounts.size(), 1u);
    EXPECT_EQ(c.accounts[0].displayName, "eve") << "the name stands in for a missing display name";
    ASSERT_EQ(c.rooms.size(), 1u);
    auto const& r = c.rooms[0];
    EXPECT_EQ(r.members, (std::vector<std::string>{"eve"}));
    EXPECT_EQ(r.switches.lock, 1);
    EXPECT_EQ(r.switches.enableChat, 0);
    EXPECT_EQ(r.welcome, "hi");
    // Features are a sequence of name and value pairs, so the two that the text sets are found by
    // walking the list.
    for (auto const& [name, value] : r.features) {
        if (name == "VideoWidth") {
            EXPECT_EQ(value, 640);
        }
        if (name == "EnableWB") {
            EXPECT_EQ(value, 0);
        }
    }
    EXPECT_EQ(c.faults, (std::vector<std::string>{"refuse"}));
}

// The text ends in 0xE2, which in UTF-8 opens a three-byte character. A parser that trusts this
// lead byte would step two bytes beyond the end of the text. The load has to report a malformed
// file instead.
TEST(ServiceConfig, AFileCutInsideACharacterIsRefusedWithoutAReadPastIt) {
    char path[] = "/tmp/localserviceXXXXXX";
    // mkstemp replaces the X's in place, hence the writable array, and returns the file already
    // open.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "<LocalService><ChairPassword>p\xE2";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // Set up before the load, so that the single parse counted below is the load's own.
    zarivuvetest::TiXmlParseWatch watch;
    ServiceConfig c;
    std::string err;
    EXPECT_FALSE(LoadServiceConfig(path, c, err));
    std::remove(path);
    EXPECT_NE(err.find("not well-formed"), std::string::npos) << err;
    EXPECT_EQ(watch.Parses(), 1);
    EXPECT_EQ(watch.Unpadded(), 0);
}

TEST(ServiceConfig, SaysWhatIsWrong) {
    // Each case pairs a faulty text with a fragment its message must contain, so wording may
    // change as long as the culprit is named. For example, port 70000 exceeds the 16-bit limit of
    // 65535 and the message has to mention loginPort. The FileServer case gives no transferAppId,
    // so its clash is with the value that applies when none is set.
    struct Case {
        char const* text;
        char const* says;
    } cases[] = {
        {"<LocalService><Network loginPort=\"70000\"/></LocalService>", "loginPort"},
        {"<LocalService><Network groupPorts=\"1 x\"/></LocalService>", "groupPorts"},
        {"<LocalService><FileServer appId=\"41\"/></LocalService>", "the same"},
        {"<LocalService><FileServer maxSubFiles=\"0\"/></LocalService>", "maxSubFiles"},
        {"<LocalService><Accounts><Account id=\"1\" name=\"a\"/><Account id=\"1\" "
         "name=\"b\"/></Accounts></LocalService>",
         "used twice"},
        {"<LocalService><Accounts><Account id=\"1\" name=\"a\"/><Account id=\"2\" "
         "name=\"a\"/></Accounts></LocalService>",
         "used twice"},
        {"<LocalService><Accounts><Account name=\"a\"/></Accounts></LocalService>", "needs an id"},
        {"<LocalService><Rooms><Room id=\"1\" members=\"ghost\"/></Rooms></LocalService>", "ghost"},
        {"<LocalService><Rooms><Room id=\"1\"><Features EnableTeleport=\"1\"/></Room></Rooms></LocalService>",
         "EnableTeleport"},
        {"<LocalService><Rooms><Room id=\"1\" lock=\"2\"/></Rooms></LocalService>", "lock"},
        {"<Config/>", "LocalService"},
        {"<LocalService>", "not well-formed"},
    };
    for (auto const& c : cases) {
        ServiceConfig cfg;
        // A marker to show that a refused text leaves the caller's configuration as it was, even
        // when the error lies deep inside the document.
        cfg.host = "unchanged";
        std::string err;
        EXPECT_FALSE(ParseServiceConfig(c.text, cfg, err)) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(cfg.host, "unchanged");
    }
}

}  // namespace
}  // namespace LOCALSERVICE
