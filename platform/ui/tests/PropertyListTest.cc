/*
 * Checks the property-list reader: the value tree it builds from a good document, and its refusal,
 * with a reason, of bad ones. Most tests parse text held in memory; one goes through a temporary
 * file to cover input that ends in the middle of a character. The bad documents are rows of a
 * table run by one parameterised test, which asks for some message but not for a certain wording.
 */
#include "platform/ui/PropertyList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "framecore/zarivuve/tests/TiXmlParseWatch.h"

namespace platform::ui {
namespace {

TEST(PropertyList, ReadsNestedDictionariesAndArrays) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>org.example.app</string>
  <key>CFBundleURLTypes</key><array><dict>
    <key>CFBundleURLSchemes</key><array><string>one</string><string>two</string></array>
  </dict></array>
  <key>Count</key><integer>-42</integer>
  <key>Ratio</key><real>0.5</real>
  <key>Flag</key><true/>
  <key>Empty</key><string></string>
</dict></plist>)";
    std::string error;
    auto v = parsePropertyList(xml, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->stringFor("CFBundleIdentifier"), "org.example.app");
    const PlistValue* types = v->find("CFBundleURLTypes");
    // The size is checked before the first element is used below; the assertion stops the test if
    // the tree has another shape.
    ASSERT_TRUE(types && types->kind == PlistValue::Kind::Array && types->array.size() == 1);
    const PlistValue* schemes = types->array[0].find("CFBundleURLSchemes");
    ASSERT_TRUE(schemes);
    ASSERT_EQ(schemes->array.size(), 2u);
    EXPECT_EQ(schemes->array[1].text, "two");
    EXPECT_EQ(v->find("Count")->integer, -42);
    EXPECT_DOUBLE_EQ(v->find("Ratio")->real, 0.5);
    EXPECT_TRUE(v->find("Flag")->boolean);
    // A key that is present with an empty string yields that string; the fallback is for a missing
    // key.
    EXPECT_EQ(v->stringFor("Empty", "x"), "");
    EXPECT_EQ(v->stringFor("Missing", "fallback"), "fallback");
}

TEST(PropertyList, AFileCutInsideACharacterIsRefusedWithoutAReadPastIt) {
    // mkstemp() writes the real name over the X characters, so this has to be a writable array.
    char path[] = "/tmp/plistXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // 0xF0 opens a four-byte UTF-8 sequence, but the text ends right there. A parser that went by
    // the lead byte alone would step three bytes beyond the end.
    const std::string text = "<plist><dict><key>Label</key><string>x\xF0";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // Created before the read so that its counters cover the parse, which must happen exactly
    // once.
    zarivuvetest::TiXmlParseWatch watch;
    std::string error;
    EXPECT_FALSE(readPropertyList(path, &error));
    // Removed before the checks, as the rest of the test needs only the message and the counters.
    std::remove(path);
    EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
    EXPECT_EQ(watch.Parses(), 1);
    EXPECT_EQ(watch.Unpadded(), 0);
}

struct BadCase {
    const char* what;
    const char* xml;
};

class PropertyListRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(PropertyListRejects, WithAReason) {
    std::string error;
    EXPECT_FALSE(parsePropertyList(GetParam().xml, &error)) << GetParam().what;
    EXPECT_FALSE(error.empty()) << GetParam().what;
}

// The number in the last row has 20 digits, more than the 64-bit maximum of 9223372036854775807,
// and must be refused, not wrapped or clamped. "12a" shows that a number followed by other
// characters isn't accepted for its leading digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyListRejects,
    ::testing::Values(BadCase{"not XML", "<plist><dict>"}, BadCase{"another root", "<dict/>"},
                      BadCase{"key without a value", "<plist><dict><key>a</key></dict></plist>"},
                      BadCase{"value without a key", "<plist><dict><string>a</string></dict></plist>"},
                      BadCase{"unknown element", "<plist><thing/></plist>"},
                      BadCase{"integer that is no number", "<plist><integer>12a</integer></plist>"},
                      BadCase{"integer out of range",
                              "<plist><integer>99999999999999999999</integer></plist>"}));

TEST(PropertyList, RefusesNestingBeyondItsLimit) {
    std::string xml = "<plist>";
    // Opening and closing tags balance, so the depth of 100 is the one reason to refuse this text.
    for (int i = 0; i < 100; ++i) xml += "<array>";
    for (int i = 0; i < 100; ++i) xml += "</array>";
    xml += "</plist>";
    std::string error;
    EXPECT_FALSE(parsePropertyList(xml, &error));
    EXPECT_EQ(error, "nesting too deep");
}

}  // namespace
}  // namespace platform::ui
