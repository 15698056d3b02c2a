/*
 * Checks the filling of message templates from a list of typed arguments. Each row gives a
 * template, its arguments and the exact result; specifiers that are unknown or have no argument
 * must come out unchanged.
 */
#include "platform/ui/TextFormat.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

struct FormatCase {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

class TextFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TextFormatTest, FillsOnlyKnownSpecifiers) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatText(c.format, c.args), c.expected) << c.format;
}

using S = std::string;
using I = std::int64_t;

// Positions count from 1, so "%2$@" takes the second argument, and "%3$@" with one argument stays
// as written. The argument's own type decides how it is printed: "%@" accepts a number and "%ld" a
// text. 9000000000 doesn't fit in 32 bits and shows that the full value is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormatTest,
    ::testing::Values(
        FormatCase{"%@ was removed", {S("Bob")}, "Bob was removed"}, FormatCase{"Page %ld", {I(3)}, "Page 3"},
        FormatCase{"%d of %lld", {I(-2), I(9000000000)}, "-2 of 9000000000"}, FormatCase{"100%%", {}, "100%"},
        // A value is never read as a format.
        FormatCase{"Hi %@!", {S("%@%n%s")}, "Hi %@%n%s!"},
        // Specifiers that are not ours stay as they are.
        FormatCase{"%s %n %x %5d", {S("x"), I(1)}, "%s %n %x %5d"},
        FormatCase{"%2$@ before %1$@", {S("a"), S("b")}, "b before a"}, FormatCase{"%3$@", {S("a")}, "%3$@"},
        FormatCase{"%@ and %@", {S("one")}, "one and %@"}, FormatCase{"%@", {I(7)}, "7"},
        FormatCase{"%ld", {S("text")}, "text"}, FormatCase{"trailing %", {}, "trailing %"},
        FormatCase{"%llld", {I(1)}, "%llld"}, FormatCase{"", {S("unused")}, ""}));

}  // namespace
}  // namespace platform::ui
