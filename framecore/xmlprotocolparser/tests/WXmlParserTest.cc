/*
 * Checks the command-element functions: what the loader accepts and refuses, how nesting is
 * counted and cut, and how header attributes and fields are written and read. The tables hold one
 * input per row with its expected result, and number and GUID outputs are preset so that a failed
 * read shows whether it left them alone. Round trips turn an element into text with print() and
 * load that text back; where xmllint is installed, it reads the field text as a second parser.
 */
#include "framecore/xmlprotocolparser/WXmlParser.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <tinyxml.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string print(TiXmlElement const& e) {
    TiXmlPrinter printer;
    // Stream printing leaves out line breaks and indentation, so the result can be compared with a
    // one-line literal.
    printer.SetStreamPrinting();
    e.Accept(&printer);
    return printer.Str();
}

// Asks libxml2's xmllint for an XPath string of `xml`; false when it refuses
// the text or is not installed.
bool xmllint(std::string const& xml, std::string const& xpath, std::string* out) {
    // mkstemp replaces the six X's in place, so this has to be a writable array and not a pointer
    // to a literal.
    char path[] = "/tmp/qv-cmd-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    // A short write counts as a failure: the command is then not run, status stays -1 and the
    // result is false.
    bool wrote = write(fd, xml.data(), xml.size()) == static_cast<ssize_t>(xml.size());
    close(fd);
    // The XPath stands between single quotes for the shell, so it must not hold a single quote
    // itself.
    std::string cmd = "xmllint --xpath '" + xpath + "' " + path + " 2>/dev/null";
    FILE* p = wrote ? popen(cmd.c_str(), "r") : nullptr;
    out->clear();
    int status = -1;
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
        // The shell's wait status, which is 0 only when xmllint exited with 0; a refused text or a
        // missing program gives another value.
        status = pclose(p);
    }
    unlink(path);
    // Takes off the line break that ends the output, so that the caller can compare the bare
    // value.
    if (!out->empty() && out->back() == '\n') out->pop_back();
    return status == 0;
}

bool haveXmllint() {
    // The shell looks the program up without running it, and its exit status carries the answer.
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// The binary form of {ab7da4aa-3107-4347-a257-a4dcefb66580}: the first two bytes of the array are
// the group a257, the other six the last group.
constexpr _GUID kGuid = {0xAB7DA4AA, 0x3107, 0x4347, {0xA2, 0x57, 0xA4, 0xDC, 0xEF, 0xB6, 0x65, 0x80}};

// A buffer holding exactly the bytes of `text`, with no terminator after
// them, so that the address sanitizer sees any read past its end.
std::unique_ptr<char[]> unterminated(std::string const& text) {
    auto buf = std::make_unique<char[]>(text.size());
    std::memcpy(buf.get(), text.data(), text.size());
    return buf;
}

}  // namespace

// Blanks may come before the root and other bytes after it, but the name must be exactly cmd:
// opensWithRoot wants a blank, "/" or ">" right after "<cmd", which stops cmdx. The UTF-8 check
// runs over the whole text, so a lone \xF0 behind a complete element still refuses it.
TEST(WXmlParserLoad, AcceptsOnlyARootNamedCmd) {
    struct Case {
        char const* text;
        bool loads;
    } const cases[] = {
        {"<cmd id=\"30000\" ver=\"1.2\"><UserName val=\"a\"/></cmd>", true},
        {"  \n<cmd id=\"1\"/>", true},
        {"<cmd id=\"1\"></cmd>trailing bytes", true},
        {"<Cmd id=\"30000\"/>", false},
        {"<command id=\"30000\"/>", false},
        {"<CMD id=\"30000\"/>", false},
        {"<cmd id=\"1\"><a val=\"x\"></cmd>", false},
        {"<cmd id=\"1\" id=\"2\"/>", false},
        {"<cmd id=\"1\"><A val=\"\xE4\xB8\xAD\"/></cmd>", true},
        // Not UTF-8: a cut sequence, a stray continuation byte, an overlong
        // form, a surrogate and GB2312 bytes.
        {"<cmd id=\"1\"><A val=\"\xE4\xB8\"/></cmd>", false},
        {"<cmd id=\"1\"><A val=\"\x80\"/></cmd>", false},
        {"<cmd id=\"1\"><A val=\"\xC0\xAF\"/></cmd>", false},
        {"<cmd id=\"1\"><A val=\"\xED\xA0\x80\"/></cmd>", false},
        {"<cmd id=\"1\"><A val=\"\xD6\xD0\xCE\xC4\"/></cmd>", false},
        {"<cmd id=\"1\"/>\xF0", false},
        // Not XML 1.0, though TinyXML would take them.
        {"<cmd id=\"1\"><A val=\"a<b\"/></cmd>", false},
        {"<cmd id=\"1\"><A val=\"a\x01\"/></cmd>", false},
        {"<cmd id=\"1\"><A val=\"tab\there\"/></cmd>", true},
        {"<cmd id=\"1\"><=\"c\" /></cmd>", false},
        {"<cmd id=\"1\"><!DOCTYPE x></cmd>", false},
        {"<cmd id=\"1\"", false},
        {"not xml", false},
        {"<", false},
        {" < ", false},
        {"<cmdx id=\"1\"/>", false},
        {"<?xml version=\"1.0\"?><cmd id=\"1\"/>", false},
        {"", false},
    };
    for (auto const& k : cases) {
        TiXmlElement e("x");
        // The length counts the terminator too, so the loader finds it inside the range and ends
        // the text there. The empty text thus has length 1, passes the length check and fails for
        // want of a root.
        char const* end = WXmlParser_LoadCommand(e, k.text, static_cast<int>(std::strlen(k.text)) + 1);
        EXPECT_EQ(end != nullptr, k.loads) << k.text;
    }
    TiXmlElement e("x");
    // A null text and lengths of 0 or less are refused before the loader resets the element,
    // unlike the refusals above.
    EXPECT_EQ(WXmlParser_LoadCommand(e, nullptr, 10), nullptr);
    EXPECT_EQ(WXmlParser_LoadCommand(e, "<cmd id=\"1\"/>", 0), nullptr);
    EXPECT_EQ(WXmlParser_LoadCommand(e, "<cmd id=\"1\"/>", -1), nullptr);
}

TEST(WXmlParserLoad, ReadsTheExampleLoginCommand) {
    std::string text = "<cmd id=\"30000\" ver=\"1.2\"><UserName val=\"a\"/></cmd><next/>";
    TiXmlElement e("");
    char const* end = WXmlParser_LoadCommand(e, text.c_str(), static_cast<int>(text.size()));
    ASSERT_NE(end, nullptr);
    // The loader parses a copy and adds the offset it reached there, 51 here, to the caller's
    // pointer, so that a caller can go on with what follows.
    EXPECT_STREQ(end, "<next/>") << "the position after the element, in the caller's text";
    uint16_t id = 0;
    EXPECT_NE(WXmlParser_GetCommand(&e, id), nullptr);
    EXPECT_EQ(id, 30000);
    EXPECT_STREQ(WXmlParser_GetVersion(&e), "1.2");
    char name[8];
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "UserName", name, sizeof(name)), "a");
    EXPECT_STREQ(name, "a");
}

TEST(WXmlParserLoad, NeverReadsPastLength) {
    std::string const text = "<cmd id=\"6512\"><Text val=\"hello\"/></cmd>";
    // The whole text, without a terminator anywhere in the buffer.
    auto whole = unterminated(text);
    TiXmlElement e("");
    char const* end = WXmlParser_LoadCommand(e, whole.get(), static_cast<int>(text.size()));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end, whole.get() + text.size());
    // The cast picks the char overload, since a bare nullptr would fit wchar_t* as well. With a
    // null buffer the size does not matter.
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "Text", static_cast<char*>(nullptr), 0), "hello");

    // Every shorter length cuts the element, which then does not parse; the
    // bytes after the length must not be read, even though they would have
    // completed it.
    for (size_t len = 1; len < text.size(); ++len) {
        // The two buffers catch different mistakes: cut ends at len, so a sanitizer sees a read
        // past it, while whole goes on, so a loader that ignored the length would return a
        // position.
        auto cut = unterminated(text.substr(0, len));
        TiXmlElement c("");
        EXPECT_EQ(WXmlParser_LoadCommand(c, cut.get(), static_cast<int>(len)), nullptr) << len;
        EXPECT_EQ(WXmlParser_LoadCommand(c, whole.get(), static_cast<int>(len)), nullptr) << len;
    }

    // A terminator inside the length ends the text there.
    std::string withNul = "<cmd id=\"1\"/>";
    // Appended as a character, because a std::string made from a literal ends at the first zero.
    withNul += '\0';
    withNul += "garbage";
    auto nul = unterminated(withNul);
    EXPECT_NE(WXmlParser_LoadCommand(e, nul.get(), static_cast<int>(withNul.size())), nullptr);
}

TEST(WXmlParserLoad, RefusesDeepNestingInsteadOfExhaustingTheStack) {
    std::string deep = "<cmd id=\"1\">";
    // None of the 50,000 levels is closed. The nesting check has to count them in a loop and
    // refuse the text before the recursive parser gets it.
    for (int i = 0; i < 50000; ++i) deep += "<a>";
    TiXmlElement e("");
    EXPECT_EQ(WXmlParser_LoadCommand(e, deep.c_str(), static_cast<int>(deep.size())), nullptr);

    // Ordinary nesting, comments and attribute values holding markup load.
    std::string ok =
        "<cmd id=\"6512\"><!-- <a><a><a> --><Font val=\"/>/>\" v2='>'><Size val=\"12\"/></Font>"
        "<![CDATA[<b><b>]]></cmd>";
    // The depth counted here is 3 (cmd, Font, Size): tags in the comment and the CDATA section are
    // skipped, and "/>" or ">" inside either kind of quotes ends no tag.
    ASSERT_NE(WXmlParser_LoadCommand(e, ok.c_str(), static_cast<int>(ok.size())), nullptr);
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "Font", static_cast<char*>(nullptr), 0), "/>/>");
}

// How deep a text nests, counted as the checks count it, and the text
// without what nests deeper than a limit, so that the rest can be read.
TEST(WXmlParserNesting, CountsLevelsAndDropsWhatIsTooDeep) {
    // The root is level 1 and the 70 nested n elements are levels 2 to 71. Both a and b sit beside
    // them at level 2, and the ">" in b's quoted values must not end its tag.
    std::string deep = "<r><a/>";
    for (int i = 0; i < 70; ++i) deep += "<n>";
    for (int i = 0; i < 70; ++i) deep += "</n>";
    deep += "<b k=\"a>b\" v='/>'/></r>";
    const struct {
        std::string text;
        int nesting;
    } rows[] = {
        {"", 0},
        {"<r/>", 1},
        {"<r><a><b/></a><c/></r>", 3},
        {"<r><!-- <a><a><a> --><![CDATA[<b><b>]]><a x='<'/></r>", -1},  // "<" in a value
        {"<r><a>\x01</a></r>", -1},
        {"<r><a>\xC3</a></r>", 2},  // a UTF-8 sequence cut short is the parser's to refuse
        {"<r><!-- <a><a><a> --><![CDATA[<b><b>]]><a x='/>'/></r>", 2},
        {deep, 71},
    };
    for (auto const& row : rows) EXPECT_EQ(WXmlParser_Nesting(row.text), row.nesting) << row.text;
    EXPECT_EQ(WXmlParser_MaxNesting(), 64);

    std::string out;
    int dropped = 0;
    ASSERT_TRUE(WXmlParser_DropDeepElements(deep, 64, out, &dropped));
    // The count is of cuts, not of elements: the n at level 65 starts the cut and takes levels 66
    // to 71 with it, so seven elements go as one.
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(WXmlParser_Nesting(out), 64);
    EXPECT_TRUE(WXmlParser_IsSafeText(out));
    // What lies beside the deep part stays, in order.
    EXPECT_EQ(out.substr(0, 7), "<r><a/>");
    // The 63 n elements that stay keep their closing tags, and b follows the last of them.
    EXPECT_NE(out.find("</n><b k="), std::string::npos) << out;
    // Both b elements are at level 3 and are siblings, so each is a cut of its own: the first
    // closes where it opens, the second goes with its text.
    ASSERT_TRUE(WXmlParser_DropDeepElements("<r><a><b/><b>x</b></a><a/></r>", 2, out, &dropped));
    EXPECT_EQ(out, "<r><a></a><a/></r>");
    EXPECT_EQ(dropped, 2);
    // The cut starts at b, level 3, and c lies inside it. Only what is too deep is removed, so r
    // and a stay unclosed, and success here does not mean that the result parses.
    ASSERT_TRUE(WXmlParser_DropDeepElements("<r><a><b><c>", 2, out, &dropped));
    EXPECT_EQ(out, "<r><a>") << "an element never closed goes to the end";
    ASSERT_TRUE(WXmlParser_DropDeepElements("<r/>", 1, out, &dropped));
    EXPECT_EQ(out, "<r/>");
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(WXmlParser_DropDeepElements("<r>\x02</r>", 1, out, &dropped));
}

TEST(WXmlParserLoad, ReplacesWhatTheElementHeld) {
    TiXmlElement e("");
    std::string first = "<cmd id=\"1\" ver=\"0\"><A val=\"1\"/></cmd>";
    std::string second = "<cmd id=\"2\"><B val=\"2\"/></cmd>";
    ASSERT_NE(WXmlParser_LoadCommand(e, first.c_str(), static_cast<int>(first.size())), nullptr);
    ASSERT_NE(WXmlParser_LoadCommand(e, second.c_str(), static_cast<int>(second.size())), nullptr);
    uint16_t id = 0;
    WXmlParser_GetCommand(&e, id);
    EXPECT_EQ(id, 2);
    // The second text has neither ver nor A, so a value here could only be left from the first
    // load. The loader assigns an empty element before it parses.
    EXPECT_EQ(WXmlParser_GetVersion(&e), nullptr);
    EXPECT_EQ(WXmlParser_GetFieldValue(&e, "A", static_cast<char*>(nullptr), 0), nullptr);
}

// decimal() trims blanks and wants all the rest to be one number, which lets " 42 " through and
// stops "12abc" and "1.5". The range is checked on the 64-bit value before the cast, as 65536 cut
// to 16 bits would read as command 0.
TEST(WXmlParserCommand, IdsOutsideSixteenBitsAreRefused) {
    struct Case {
        char const* id;
        bool ok;
        uint16_t value;
    } const cases[] = {
        {"0", true, 0},      {"65535", true, 65535}, {"30001", true, 30001}, {" 42 ", true, 42},
        {"65536", false, 0}, {"70000", false, 0},    {"-1", false, 0},       {"4294967296", false, 0},
        {"12abc", false, 0}, {"abc", false, 0},      {"", false, 0},         {"1.5", false, 0},
    };
    for (auto const& k : cases) {
        TiXmlElement e("cmd");
        e.SetAttribute("id", k.id);
        // No row expects 777, so finding it afterwards shows that a refused id wrote nothing.
        uint16_t id = 777;
        EXPECT_EQ(WXmlParser_GetCommand(&e, id) != nullptr, k.ok) << k.id;
        EXPECT_EQ(id, k.ok ? k.value : 777) << k.id;
    }
    TiXmlElement noId("cmd");
    uint16_t id = 777;
    EXPECT_EQ(WXmlParser_GetCommand(&noId, id), nullptr);
    EXPECT_EQ(WXmlParser_GetCommand(nullptr, id), nullptr);
    EXPECT_EQ(id, 777);
}

TEST(WXmlParserCommand, HeaderAttributesRoundTrip) {
    TiXmlElement e("cmd");
    EXPECT_EQ(WXmlParser_SetCommand(&e, 65535), 1);
    EXPECT_EQ(WXmlParser_SetVersion(&e, "1.2"), 1);
    EXPECT_EQ(WXmlParser_SetSeqnum(&e, -7), 1);
    EXPECT_EQ(WXmlParser_SetCommand(nullptr, 1), 0);
    EXPECT_EQ(WXmlParser_SetVersion(&e, nullptr), 0);
    EXPECT_EQ(WXmlParser_SetSeqnum(nullptr, 1), 0);

    std::string text = print(e);
    // TinyXML prints attributes in the order they were first set, and an element without children
    // as a self-closing tag with a blank before the slash.
    EXPECT_EQ(text, "<cmd id=\"65535\" ver=\"1.2\" seq=\"-7\" />");
    TiXmlElement back("");
    ASSERT_NE(WXmlParser_LoadCommand(back, text.c_str(), static_cast<int>(text.size())), nullptr);
    uint16_t id = 0;
    int seq = 0;
    EXPECT_NE(WXmlParser_GetCommand(&back, id), nullptr);
    EXPECT_EQ(id, 65535);
    EXPECT_STREQ(WXmlParser_GetVersion(&back), "1.2");
    EXPECT_NE(WXmlParser_GetSeqnum(&back, seq), nullptr);
    EXPECT_EQ(seq, -7);

    TiXmlElement bad("cmd");
    // Eleven digits still fit the 64-bit value that decimal() reads, so it is the INT_MAX check
    // that refuses this one.
    bad.SetAttribute("seq", "99999999999");
    seq = 5;
    EXPECT_EQ(WXmlParser_GetSeqnum(&bad, seq), nullptr);
    EXPECT_EQ(seq, 5);
}

TEST(WXmlParserFields, EveryKindRoundTripsThroughText) {
    std::wstring const wide = L"\u4f1a\u8bae\U0001F600x";  // Chinese and outside 16 bits
    TiXmlElement e("cmd");
    WXmlParser_SetCommand(&e, 6512);
    // These are the five characters XML has entities for. The loader refuses a raw "<" in a value,
    // so the trip works only because the printer escapes it.
    EXPECT_EQ(WXmlParser_AddFieldValue(&e, "Text", "a<b&\"c'>"), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&e, "Wide", wide.c_str()), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&e, "Min", INT_MIN), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&e, "Max", INT_MAX), 1);
    EXPECT_EQ(WXmlParser_AddFieldValue(&e, "Id", kGuid), 1);

    std::string text = print(e);
    TiXmlElement back("");
    ASSERT_NE(WXmlParser_LoadCommand(back, text.c_str(), static_cast<int>(text.size())), nullptr) << text;

    char buf[32];
    EXPECT_STREQ(WXmlParser_GetFieldValue(&back, "Text", buf, sizeof(buf)), "a<b&\"c'>");
    wchar_t w[16];
    ASSERT_NE(WXmlParser_GetFieldValue(&back, "Wide", w, 16), nullptr);
    EXPECT_EQ(std::wstring(w), wide);
    // Three bytes for each Chinese character, four for U+1F600 and one for x, 11 in all.
    EXPECT_STREQ(WXmlParser_GetFieldValue(&back, "Wide", static_cast<char*>(nullptr), 0),
                 "\xE4\xBC\x9A\xE8\xAE\xAE\xF0\x9F\x98\x80x")
        << "written as UTF-8";
    int n = 0;
    EXPECT_NE(WXmlParser_GetFieldValue(&back, "Min", n), nullptr);
    EXPECT_EQ(n, INT_MIN);
    EXPECT_NE(WXmlParser_GetFieldValue(&back, "Max", n), nullptr);
    EXPECT_EQ(n, INT_MAX);
    _GUID g = {};
    EXPECT_NE(WXmlParser_GetFieldValue(&back, "Id", g), nullptr);
    EXPECT_EQ(g, kGuid);
    EXPECT_STREQ(WXmlParser_GetFieldValue(&back, "Id", static_cast<char*>(nullptr), 0),
                 "{ab7da4aa-3107-4347-a257-a4dcefb66580}");

    // An independent parser reads the same values from our text.
    if (!haveXmllint()) GTEST_SKIP() << "xmllint is not installed";
    std::string v;
    ASSERT_TRUE(xmllint(text, "string(/cmd/@id)", &v)) << text;
    EXPECT_EQ(v, "6512");
    // string() gives the value with its entities resolved, which shows that the escaping is
    // ordinary XML and not just something TinyXML can undo.
    ASSERT_TRUE(xmllint(text, "string(/cmd/Text/@val)", &v));
    EXPECT_EQ(v, "a<b&\"c'>");
    ASSERT_TRUE(xmllint(text, "string(/cmd/Wide/@val)", &v));
    EXPECT_EQ(v, "\xE4\xBC\x9A\xE8\xAE\xAE\xF0\x9F\x98\x80x");
    ASSERT_TRUE(xmllint(text, "string(/cmd/Min/@val)", &v));
    EXPECT_EQ(v, "-2147483648");
    ASSERT_TRUE(xmllint(text, "count(/cmd/*)", &v));
    EXPECT_EQ(v, "5");
}

TEST(WXmlParserFields, GuidFieldsAreWrittenLowerCaseAndReadInEitherCase) {
    _GUID parsed = {};
    ASSERT_EQ(ZARIVUVE::GUIDFromString("{AB7DA4AA-3107-4347-A257-A4DCEFB66580}", &parsed), S_OK);
    TiXmlElement e("cmd");
    WXmlParser_AddFieldValue(&e, "Id", parsed);
    // The text is made from the binary value, so the upper case it was parsed from is not kept.
    EXPECT_STREQ(e.FirstChildElement("Id")->Attribute("val"), "{ab7da4aa-3107-4347-a257-a4dcefb66580}");

    struct Case {
        char const* val;
        bool ok;
    } const cases[] = {
        {"{AB7DA4AA-3107-4347-A257-A4DCEFB66580}", true},
        {"{ab7da4aa-3107-4347-a257-a4dcefb66580}", true},
        {"{ab7da4aa-3107-4347-a257-a4dcefb6658z}", false},
        {"{ab7da4aa-3107-4347-a257a-4dcefb66580}", false},
        {"{ab7da4aa-3107-4347-a257-a4dcefb6658}", false},
        {"", false},
        {"{ab7da4aa-3107-4347-a257-a4dcefb66580}{ab7da4aa-3107-4347-a257-a4dcefb66580}", false},
    };
    // The refused rows hold a letter that is no hex digit, a dash one place late, a group one
    // digit short, no text, and two GUIDs in a row. The last is 76 characters long, more than the
    // reader's buffer of 64 can take.
    for (auto const& k : cases) {
        TiXmlElement c("cmd");
        WXmlParser_AddFieldValue(&c, "Id", k.val);
        // Differs from kGuid, so that both a write on failure and a missing write on success would
        // show.
        _GUID g = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
        _GUID const before = g;
        EXPECT_EQ(WXmlParser_GetFieldValue(&c, "Id", g) != nullptr, k.ok) << k.val;
        EXPECT_EQ(g, k.ok ? kGuid : before) << k.val;
    }
}

// The reader checks the 64-bit value against -2^31 to 2^32-1 and then casts through uint32_t:
// 4294967295 becomes 0xFFFFFFFF, which is -1 as an int, while 4294967296 would wrap to 0 and is
// refused first. The "seq" reader is stricter and stops at 2^31-1.
TEST(WXmlParserFields, IntegerFieldsAcceptSignedAndUnsigned32Bit) {
    struct Case {
        char const* val;
        bool ok;
        int value;
    } const cases[] = {
        {"0", true, 0},
        {"-2147483648", true, INT_MIN},
        {"2147483647", true, INT_MAX},
        {"4294967295", true, -1},  // a u32 id written unsigned by a peer
        {"4294967296", false, 0},
        {"-2147483649", false, 0},
        {"12abc", false, 0},
        {"abc", false, 0},
        {"", false, 0},
    };
    for (auto const& k : cases) {
        TiXmlElement e("cmd");
        WXmlParser_AddFieldValue(&e, "N", k.val);
        int n = 12345;
        EXPECT_EQ(WXmlParser_GetFieldValue(&e, "N", n) != nullptr, k.ok) << k.val;
        EXPECT_EQ(n, k.ok ? k.value : 12345) << k.val;
    }
}

TEST(WXmlParserFields, ReadersAndBuffers) {
    TiXmlElement e("cmd");
    WXmlParser_AddFieldValue(&e, "Ten", "0123456789");
    WXmlParser_AddFieldValue(&e, "Dup", "first");
    WXmlParser_AddFieldValue(&e, "Dup", "second");
    e.LinkEndChild(new TiXmlElement("NoVal"));

    // Eleven is the exact fit for ten digits and the terminator, so a size of 10 below is one too
    // small.
    char buf[11];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(WXmlParser_GetFieldValue(&e, "Ten", buf, 10), nullptr);
    EXPECT_EQ(buf[0], 'x') << "untouched when too long";
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "Ten", buf, 11), "0123456789");
    EXPECT_STREQ(buf, "0123456789");
    // Readers take the first child of the name, so the second Dup is out of their reach.
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "Dup", buf, 11), "first");

    wchar_t w[11];
    EXPECT_EQ(WXmlParser_GetFieldValue(&e, "Ten", w, 10), nullptr) << "no room for the terminator";
    EXPECT_NE(WXmlParser_GetFieldValue(&e, "Ten", w, 11), nullptr);
    // Unlike the char reader, which returns just the text for a null buffer, the wide reader fails
    // without one.
    EXPECT_EQ(WXmlParser_GetFieldValue(&e, "Ten", static_cast<wchar_t*>(nullptr), 11), nullptr);
    EXPECT_EQ(WXmlParser_GetFieldValue(&e, "Ten", w, 0), nullptr);

    int n = 9;
    _GUID g = kGuid;
    // A missing field and one without "val" look the same to a reader, since fieldText gives null
    // for both.
    for (char const* name : {"Missing", "NoVal"}) {
        EXPECT_EQ(WXmlParser_GetFieldValue(&e, name, buf, 11), nullptr) << name;
        EXPECT_EQ(WXmlParser_GetFieldValue(&e, name, w, 11), nullptr) << name;
        EXPECT_EQ(WXmlParser_GetFieldValue(&e, name, n), nullptr) << name;
        EXPECT_EQ(WXmlParser_GetFieldValue(&e, name, g), nullptr) << name;
    }
    EXPECT_EQ(n, 9);
    EXPECT_EQ(g, kGuid);
    // A null element or name is caught in field(), so it reads like a missing field.
    EXPECT_EQ(WXmlParser_GetFieldValue(nullptr, "Ten", buf, 11), nullptr);
    EXPECT_EQ(WXmlParser_GetFieldValue(&e, nullptr, buf, 11), nullptr);
}

TEST(WXmlParserFields, WritersAndTheirFailures) {
    TiXmlElement e("cmd");
    EXPECT_EQ(WXmlParser_AddFieldValue(nullptr, "A", "x"), 0);
    EXPECT_EQ(WXmlParser_AddFieldValue(&e, nullptr, "x"), 0);
    EXPECT_EQ(WXmlParser_AddFieldValue(&e, "A", static_cast<char const*>(nullptr)), 0);
    // The arguments are checked before a child is made, so the refused calls left nothing behind.
    EXPECT_EQ(e.FirstChild(), nullptr);

    // A wide text with no UTF-8 form: the field is there, without "val".
    wchar_t const bad[] = {L'a', 0xD800, 0};
    // 0xD800 is a surrogate without its partner, which UTF-8 cannot express. The failed call still
    // links a child, so 0 from this overload does not mean that the element is unchanged.
    EXPECT_EQ(WXmlParser_AddFieldValue(&e, "Bad", bad), 0);
    ASSERT_NE(e.FirstChildElement("Bad"), nullptr);
    EXPECT_EQ(e.FirstChildElement("Bad")->Attribute("val"), nullptr);

    // Setters change the first field of the name and never add one.
    WXmlParser_AddFieldValue(&e, "A", "old");
    WXmlParser_AddFieldValue(&e, "A", "other");
    EXPECT_EQ(WXmlParser_SetFieldValue(&e, "A", "new"), 1);
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "A", static_cast<char*>(nullptr), 0), "new");
    EXPECT_STREQ(e.FirstChildElement("A")->NextSiblingElement("A")->Attribute("val"), "other");
    // A field keeps only text, so a setter of one kind may replace a value written by another.
    EXPECT_EQ(WXmlParser_SetFieldValue(&e, "A", 17), 1);
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "A", static_cast<char*>(nullptr), 0), "17");
    EXPECT_EQ(WXmlParser_SetFieldValue(&e, "A", kGuid), 1);
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "A", static_cast<char*>(nullptr), 0),
                 "{ab7da4aa-3107-4347-a257-a4dcefb66580}");
    EXPECT_EQ(WXmlParser_SetFieldValue(&e, "A", L"\u4e2d"), 1);
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "A", static_cast<char*>(nullptr), 0), "\xE4\xB8\xAD");
    // Here the conversion comes before any change, so a failed set keeps the old value, where a
    // failed add leaves an empty field.
    EXPECT_EQ(WXmlParser_SetFieldValue(&e, "A", bad), 0);
    EXPECT_STREQ(WXmlParser_GetFieldValue(&e, "A", static_cast<char*>(nullptr), 0), "\xE4\xB8\xAD");

    // The unary plus turns each lambda into a plain function pointer; the list needs one common
    // type, and every lambda has a type of its own.
    for (auto set : {+[](TiXmlElement* x) { return WXmlParser_SetFieldValue(x, "Z", "v"); },
                     +[](TiXmlElement* x) { return WXmlParser_SetFieldValue(x, "Z", L"v"); },
                     +[](TiXmlElement* x) { return WXmlParser_SetFieldValue(x, "Z", 1); },
                     +[](TiXmlElement* x) { return WXmlParser_SetFieldValue(x, "Z", kGuid); }}) {
        EXPECT_EQ(set(&e), 0);
        EXPECT_EQ(e.FirstChildElement("Z"), nullptr);
    }
}
