/*
 * Exercises the TinyXML value helpers on a small document that is parsed afresh for each test. The
 * readers hand back the element's text, or null when there is nothing usable, and the typed ones
 * also fill an output argument. The writers are checked by reading their result back through
 * TiXmlGetValue. The last test repeats number writing and reading under a decimal-comma locale,
 * which CommaLocale installs for the whole process and undoes when it leaves scope.
 */
#include "framecore/zarivuve/WTiXmlFunction.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace ZARIVUVE;

namespace {

// <root><Name>Alice</Name><Empty/><Count>42</Count><Name>Bob</Name>...</root>
class XmlValues : public ::testing::Test {
protected:
    void SetUp() override {
        doc_.Parse(
            "<root><Name>Alice</Name><Empty/><Count>42</Count><Name>Bob</Name>"
            "<Id>{AB7DA4AA-3107-4347-A257-A4DCEFB66580}</Id><Bad>{ab7da4aa-3107-4347-a257-a4dcefb6658g}</Bad>"
            "<Big>99999999999</Big><Ratio>1.25</Ratio><Wide>\xE4\xB8\xAD\xF0\x9F\x98\x80</Wide></root>");
        // A fatal failure here keeps the test body from running, so the tests use root_ without
        // checking it.
        ASSERT_FALSE(doc_.Error()) << doc_.ErrorDesc();
        root_ = doc_.RootElement();
    }
    TiXmlDocument doc_;
    TiXmlElement* root_ = nullptr;
};

}  // namespace

TEST_F(XmlValues, ReadsTheFirstChildOfAName) {
    EXPECT_STREQ(TiXmlGetValue(root_, "Name"), "Alice");
    EXPECT_EQ(TiXmlGetValue(root_, "Empty"), nullptr) << "no first node";
    EXPECT_EQ(TiXmlGetValue(root_, "Missing"), nullptr);
    EXPECT_EQ(TiXmlGetValue(nullptr, "Name"), nullptr);

    // "Alice" needs five characters plus the terminator: a size of 6 fits exactly, 5 does not.
    char buf[6];
    EXPECT_STREQ(TiXmlGetValue(root_, "Name", buf, 6), "Alice");
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(TiXmlGetValue(root_, "Name", buf, 5), nullptr);
    EXPECT_EQ(buf[0], 'x') << "untouched when it does not fit";

    // The search starts from an element and looks among its later siblings, so it passes Empty and
    // the first Count to reach Bob.
    TiXmlElement* first = root_->FirstChildElement("Name");
    EXPECT_STREQ(TiXmlGetNextValue(first, "Name"), "Bob");
    EXPECT_EQ(TiXmlGetNextValue(root_->FirstChildElement("Count"), "Count"), nullptr);
}

TEST_F(XmlValues, TypedReaders) {
    int n = -1;
    EXPECT_NE(TiXmlGetElementValue(root_, "Count", n), nullptr);
    EXPECT_EQ(n, 42);
    // 99999999999 is above 2147483647, yet the read still counts as a success.
    EXPECT_NE(TiXmlGetElementValue(root_, "Big", n), nullptr);
    EXPECT_EQ(n, INT32_MAX) << "saturates instead of overflowing";
    n = 7;
    EXPECT_EQ(TiXmlGetElementValue(root_, "Missing", n), nullptr);
    EXPECT_EQ(n, 7);

    _GUID g = {};
    ASSERT_NE(TiXmlGetElementValue(root_, "Id", g), nullptr);
    _GUID want = {0xAB7DA4AA, 0x3107, 0x4347, {0xA2, 0x57, 0xA4, 0xDC, 0xEF, 0xB6, 0x65, 0x80}};
    EXPECT_EQ(g, want);
    _GUID untouched = g;
    // The last digit of Bad is a g, which is not hexadecimal, and the GUID read before must
    // survive the failure.
    EXPECT_EQ(TiXmlGetElementValue(root_, "Bad", g), nullptr);
    EXPECT_EQ(g, untouched);

    double d = 0;
    EXPECT_NE(TiXmlGetElementValue(root_, "Ratio", d), nullptr);
    EXPECT_DOUBLE_EQ(d, 1.25);

    // Wide holds two code points, each one element here, so three are needed with the terminator.
    wchar_t w[8];
    ASSERT_NE(TiXmlGetElementValue(root_, "Wide", w, 8), nullptr);
    EXPECT_EQ(w[0], 0x4E2D);
    EXPECT_EQ(w[1], 0x1F600);
    EXPECT_EQ(TiXmlGetElementValue(root_, "Wide", w, 2), nullptr) << "no room";

    // strncpy-like: callers pass one less than their zeroed buffer.
    char buf[4] = {0, 0, 0, 0};
    // A count of 3 copies "Ali" with no terminator; the zero already in buf[3] ends the string.
    // The return value is still the full text.
    EXPECT_STREQ(TiXmlGetElementValue(root_, "Name", buf, 3), "Alice");
    EXPECT_STREQ(buf, "Ali");
    char wide[8];
    std::memset(wide, 'x', sizeof(wide));
    // The space behind "42" is zero-filled up to the count, which the 8-byte comparison below
    // checks past the first terminator.
    TiXmlGetElementValue(root_, "Count", wide, 8);
    EXPECT_EQ(std::string(wide, 8), std::string("42\0\0\0\0\0\0", 8));
}

TEST_F(XmlValues, WritersSetOrAppend) {
    // Setting covers three cases: replacing the text of the first match, giving text to an element
    // without any, and creating a missing element.
    TiXmlSetValue(root_, "Name", "Carol");
    EXPECT_STREQ(TiXmlGetValue(root_, "Name"), "Carol");
    TiXmlSetValue(root_, "Empty", "filled");
    EXPECT_STREQ(TiXmlGetValue(root_, "Empty"), "filled");
    TiXmlSetValue(root_, "New", "made");
    EXPECT_STREQ(TiXmlGetValue(root_, "New"), "made");
    // Adding appends a second Count although one exists, so the search from the first one finds
    // 43.
    TiXmlAddValue(root_, "Count", "43");
    EXPECT_STREQ(TiXmlGetNextValue(root_->FirstChildElement("Count"), "Count"), "43");

    TiXmlSetElementValue(root_, "Count", -5);
    EXPECT_STREQ(TiXmlGetValue(root_, "Count"), "-5");
    _GUID g = {0xAB7DA4AA, 0x3107, 0x4347, {0xA2, 0x57, 0xA4, 0xDC, 0xEF, 0xB6, 0x65, 0x80}};
    TiXmlSetElementValue(root_, "Id", g);
    EXPECT_STREQ(TiXmlGetValue(root_, "Id"), "{ab7da4aa-3107-4347-a257-a4dcefb66580}");
    TiXmlAddElementValue(root_, "Wide2", L"\u4e2d\U0001F600");
    EXPECT_STREQ(TiXmlGetValue(root_, "Wide2"), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
    // A lone surrogate has no valid UTF-8 form.
    wchar_t const bad[] = {0xD800, 0};
    TiXmlAddElementValue(root_, "Wide3", bad);
    EXPECT_EQ(root_->FirstChildElement("Wide3"), nullptr) << "not written when it cannot be converted";
    // Long wide texts are written whole.
    std::wstring longText(3000, L'\u4e2d');
    TiXmlSetElementValue(root_, "Long", longText.c_str());
    // Each of the 3000 characters takes three bytes in UTF-8.
    EXPECT_EQ(std::strlen(TiXmlGetValue(root_, "Long")), 9000u);

    // A null parent, name or text is ignored, and none of these calls may leave an x element
    // behind.
    TiXmlSetElementValue(nullptr, "x", 1);
    TiXmlSetElementValue(root_, nullptr, 1);
    TiXmlAddElementValue(root_, "x", static_cast<char const*>(nullptr));
    EXPECT_EQ(root_->FirstChildElement("x"), nullptr);
}

// Switches LC_NUMERIC to a locale with a decimal comma for its lifetime,
// compiling one from the system's locale sources when none is installed.
class CommaLocale {
public:
    CommaLocale() {
        // The returned string may be overwritten by a later setlocale call, so it is copied before
        // the switch.
        char const* old = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = old ? old : "C";
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            active_ = true;
            return;
        }
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/qv-locale-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        // Recorded before compiling, so that the destructor removes the directory even if
        // localedef fails.
        dir_ = tmpl;
        std::string cmd = "localedef -i de_DE -f UTF-8 " + dir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return;
        // The C library looks for locales in LOCPATH, so it must be set before the second attempt.
        setenv("LOCPATH", dir_.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (!dir_.empty()) {
            unsetenv("LOCPATH");
            std::system(("rm -rf '" + dir_ + "'").c_str());
        }
    }
    bool active() const { return active_; }

private:
    std::string saved_, dir_;
    bool active_ = false;
};

TEST_F(XmlValues, DecimalsUseAPointWhateverTheLocale) {
    TiXmlSetElementValue(root_, "Ratio", 2.5);
    EXPECT_STREQ(TiXmlGetValue(root_, "Ratio"), "2.500");
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be had";
    char probe[16];
    // snprintf follows LC_NUMERIC, so this proves the switch took effect before the helpers are
    // judged.
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale really uses a comma";
    TiXmlAddElementValue(root_, "Other", 0.125);
    EXPECT_STREQ(TiXmlGetValue(root_, "Other"), "0.125");
    double d = 0;
    // Ratio still holds "2.500"; a locale-dependent parse would stop at the point and give 2.
    TiXmlGetElementValue(root_, "Ratio", d);
    EXPECT_DOUBLE_EQ(d, 2.5);
}
