// Parameters, log writers and the text functions of the RFB core.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/Configuration.h"
#include "appshare/rfb/LogWriter.h"
#include "appshare/rfb/Logger.h"
#include "appshare/rfb/util.h"

namespace {

// Drives configuration parameters, log writers and string helpers through their public calls and
// checks results, stored values and stderr text. Take copies a char* handed over by a getter into
// a std::string and frees it with strFree, so value texts compare in one expression without
// leaking. The parameter test fills a Configuration of its own, while the log tests change writers
// looked up by name and capture stderr around each change. Those levels outlive a single call, so
// the order of calls inside a log test matters.
std::string Take(char* s) {
    std::string out(s ? s : "<null>");
    rfb::strFree(s);
    return out;
}

TEST(ConfigurationTest, ZlibLevelIsNine) {
    EXPECT_EQ(static_cast<int>(rfb::zlibLevel), 9);
    EXPECT_EQ(rfb::Configuration::global()->get("zliblevel"), &rfb::zlibLevel);
    EXPECT_STREQ(rfb::Configuration::global()->getName(), "Global");
}

TEST(ConfigurationTest, ParametersTakeTheirValueTexts) {
    rfb::Configuration conf("Test");
    rfb::BoolParameter flag("Flag", "a flag", false, &conf);
    rfb::IntParameter level("Level", "a level", 3, 0, 10, &conf);
    rfb::StringParameter name("Name", "a name", "x", &conf);
    rfb::BinaryParameter key("Key", "bytes", "\x01\x02", 2, &conf);

    // Names match whatever their case, "flag" finding "Flag", and so does the value text YES. A
    // text that is no boolean makes set return false.
    EXPECT_TRUE(conf.set("flag", "YES"));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(conf.set("flag", "maybe"));
    // The one-argument form takes name and value from a single text. A bare name switches a
    // boolean on only with dashes before it: "--Flag" works, "Flag" is refused.
    EXPECT_TRUE(conf.set("-flag=off"));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(conf.set("--Flag"));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(conf.set("Flag"));

    EXPECT_TRUE(conf.set("level", "7"));
    EXPECT_EQ(static_cast<int>(level), 7);
    // 11 exceeds the maximum of 10 given above. The default text stays "3" even though the value
    // is 7 by now.
    EXPECT_FALSE(conf.set("level", "11"));
    EXPECT_EQ(Take(level.getDefaultStr()), "3");

    EXPECT_TRUE(conf.set("Name=abc"));
    EXPECT_EQ(Take(name.getValueStr()), "abc");
    EXPECT_THROW(name.setParam(nullptr), rdr::Exception);

    // Binary values travel as hex text, two digits a byte, so the default bytes 1 and 2 read back
    // as "0102".
    EXPECT_TRUE(conf.set("key", "0aff"));
    EXPECT_EQ(Take(key.getValueStr()), "0aff");
    EXPECT_EQ(Take(key.getDefaultStr()), "0102");

    // Immutable parameters accept and keep their value.
    level.setImmutable();
    // A true result therefore doesn't prove that the value changed; an unknown name is what gives
    // false.
    EXPECT_TRUE(conf.set("level", "1"));
    EXPECT_EQ(static_cast<int>(level), 7);
    EXPECT_FALSE(conf.set("nothing", "1"));
    EXPECT_THROW(rfb::StringParameter("Null", "", nullptr, &conf), rdr::Exception);
}

class LogWriterTest : public ::testing::Test {
protected:
    std::string StderrOf(const char* params, bool* result) {
        // Capturing has to start before the call that prints, and fetching the text ends it, so
        // each call returns only its own message.
        testing::internal::CaptureStderr();
        *result = rfb::LogWriter::setLogParams(params);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(LogWriterTest, ParamsNamingNoTargetKeepLinesDropped) {
    bool ok = false;
    // A missing logger is reported, yet the call succeeds and the level is still applied. A text
    // without colons or an unknown writer name fails.
    EXPECT_EQ(StderrOf("Config:stderr:100", &ok), "no logger found! stderr\n");
    EXPECT_TRUE(ok);
    EXPECT_EQ(rfb::LogWriter::getLogWriter("config")->getLevel(), 100);
    EXPECT_EQ(StderrOf("nocolon", &ok), "failed to parse log params:nocolon\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(StderrOf("Nobody::0", &ok), "no logwriter found! Nobody\n");
    EXPECT_FALSE(ok);
    // The star addresses the writers together, which takes Config from 100 back to 0.
    EXPECT_EQ(StderrOf("*::0", &ok), "");
    EXPECT_EQ(rfb::LogWriter::getLogWriter("Config")->getLevel(), 0);
}

TEST_F(LogWriterTest, LinesReachARegisteredTargetAtTheirLevel) {
    struct Target : rfb::Logger {
        Target() : rfb::Logger("test") {}
        void write(int level, const char* logname, const char* text) override {
            lines += std::to_string(level) + " " + logname + ": " + text + "\n";
        }
        std::string lines;
    } target;
    target.registerLogger();
    rfb::LogWriter writer("TestWriter");
    bool ok;
    // 30 is the highest level let through: info arrives at 30 and error at 0, while the debug line
    // is dropped.
    StderrOf("TestWriter:test:30", &ok);
    writer.info("shown %d", 1);
    writer.debug("hidden");
    writer.error("also shown");
    EXPECT_EQ(target.lines, "30 TestWriter: shown 1\n0 TestWriter: also shown\n");
}

TEST(UtilTest, SplitAndCopy) {
    char *a = nullptr, *b = nullptr;
    // With true as last argument the split is at the last separator, otherwise at the first.
    EXPECT_TRUE(rfb::strSplit("a:b:c", ':', &a, &b, true));
    EXPECT_STREQ(a, "a:b");
    EXPECT_STREQ(b, "c");
    EXPECT_TRUE(rfb::strSplit("a:b:c", ':', &a, &b));
    EXPECT_STREQ(a, "a");
    EXPECT_STREQ(b, "b:c");
    // Without a separator the whole text goes to a and b becomes null, which leaves only a to
    // free.
    EXPECT_FALSE(rfb::strSplit("abc", ':', &a, &b));
    EXPECT_STREQ(a, "abc");
    EXPECT_EQ(b, nullptr);
    rfb::strFree(a);
    EXPECT_TRUE(rfb::strContains("abc", 'b'));
    EXPECT_FALSE(rfb::strContains("abc", 'x'));
    char buf[4];
    // Four bytes hold three characters and the terminator, so the copy is cut to "abc". A null
    // source gives an empty text.
    rfb::strCopy(buf, "abcdef", sizeof buf);
    EXPECT_STREQ(buf, "abc");
    rfb::strCopy(buf, nullptr, sizeof buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(rfb::strDup(nullptr), nullptr);
}

}  // namespace
