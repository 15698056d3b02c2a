/*
 * Checks the reader for "key" = "value"; files: comments, escapes, text encodings and what is left
 * after a fault. Most cases are rows that give the text, the entries expected and whether reading
 * ends without an error. Entries are compared in failing rows too, because those read before the
 * fault are kept.
 */
#include "platform/ui/StringsFile.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

struct StringsCase {
    const char* what;
    std::string text;
    std::map<std::string, std::string> entries;
    bool ok;
};

class StringsFileTest : public ::testing::TestWithParam<StringsCase> {};

TEST_P(StringsFileTest, ReadsEntries) {
    const StringsCase& c = GetParam();
    const StringsTable t = parseStrings(c.text);
    EXPECT_EQ(t.entries, c.entries) << c.what;
    EXPECT_EQ(t.error.empty(), c.ok) << c.what << ": " << t.error;
}

// An entry counts once its semicolon is read, so in the row without one "b" is dropped along with
// what follows. The pair D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes
// in UTF-8. The UTF-16 row passes its length because the text holds zero bytes: 2 for the mark and
// 8 characters of 2 bytes make 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringsFileTest,
    ::testing::Values(
        StringsCase{"plain", "\"a\" = \"b\";\n\"c\"=\"d\";", {{"a", "b"}, {"c", "d"}}, true},
        StringsCase{"comments of both kinds",
                    "/* head\n comment */\n// line\n\"k\" = \"v\"; // tail\n",
                    {{"k", "v"}},
                    true},
        StringsCase{"escapes", R"("k" = "a\"b\\c\nd\te";)", {{"k", "a\"b\\c\nd\te"}}, true},
        StringsCase{"unicode escapes and a surrogate pair",
                    R"("k" = "caf\U00e9 \UD83D\UDE00";)",
                    {{"k", "caf\xC3\xA9 \xF0\x9F\x98\x80"}},
                    true},
        StringsCase{
            "an unpaired surrogate becomes U+FFFD", R"("k" = "\UD83D!";)", {{"k", "\xEF\xBF\xBD!"}}, true},
        StringsCase{"a later duplicate wins", "\"k\" = \"1\";\n\"k\" = \"2\";", {{"k", "2"}}, true},
        StringsCase{"UTF-8 with a byte-order mark", "\xEF\xBB\xBF\"k\" = \"v\";", {{"k", "v"}}, true},
        StringsCase{"UTF-16 little-endian with its mark",
                    std::string("\xFF\xFE\"\0k\0\"\0=\0\"\0v\0\"\0;\0", 18),
                    {{"k", "v"}},
                    true},
        StringsCase{"a missing semicolon stops reading, earlier entries stay",
                    "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";",
                    {{"a", "1"}},
                    false},
        StringsCase{"an unterminated string", "\"a\" = \"1;", {}, false},
        StringsCase{"an unterminated comment", "\"a\" = \"1\"; /* never", {{"a", "1"}}, false},
        StringsCase{"empty", "", {}, true}));

TEST(StringsFile, NamesTheLineOfAFault) {
    const StringsTable t = parseStrings("\"a\" = \"1\";\n\n\"b\" \"2\";");
    EXPECT_EQ(t.error, "line 3: expected '='");
}

TEST(StringsFile, MissingFileIsNoTable) {
    // No result at all, unlike empty text, which gives a table without entries and without an
    // error.
    EXPECT_FALSE(readStringsFile("/nonexistent/QVCommonString.strings"));
}

}  // namespace
}  // namespace platform::ui
