// Launch URLs: decoding, parsing, the record and the checks, with the forms
// a hostile page could send.
#include "app/Login/UrlLaunch.h"

#include <gtest/gtest.h>

namespace app::login {
namespace {

const std::vector<std::string> kSchemes = {"quorvane://"};

// A null decoded means the whole URL is refused: a lone lead byte (%C3), an overlong sequence
// (%E0%80%80), a line feed and a NUL each cause that. A cut-off escape such as %2 stays as text
// instead. The prefix is also recognised in upper case and when its own characters arrive escaped.
TEST(UrlLaunch, DecodingStripsOnlyTheLeadingSchemePrefix) {
    struct Case {
        const char* url;
        const char* decoded;  // nullptr: dropped
    } cases[] = {
        {"quorvane://roomID(1001)", "roomID(1001)"},
        {"QUORVANE://roomID(1001)", "roomID(1001)"},
        {"quorvane%3A%2F%2FroomID%281001%29", "roomID(1001)"},
        // An escaped percent sign decodes in a second pass.
        {"quorvane://nickName(A%2541)", "nickName(AA)"},
        // The prefix inside a value stays: a password may hold it.
        {"quorvane://userPwd(xquorvane://y)", "userPwd(xquorvane://y)"},
        {"roomID(1)", "roomID(1)"},
        {"quorvane://nickName(%C3%A4)", "nickName(\xc3\xa4)"},
        {"quorvane://nickName(%C3)", nullptr},
        {"quorvane://nickName(%E0%80%80)", nullptr},
        {"quorvane://nickName(a%0Ab)", nullptr},
        {"quorvane://nickName(a%00b)", nullptr},
        {"quorvane://nickName(a%2)", "nickName(a%2)"},
    };
    for (const auto& c : cases) {
        const auto got = formatUrlParam(c.url, kSchemes);
        if (!c.decoded) {
            EXPECT_FALSE(got) << c.url;
            continue;
        }
        // ASSERT leaves the test here, so the next line never dereferences an empty result.
        ASSERT_TRUE(got) << c.url;
        EXPECT_EQ(*got, c.decoded) << c.url;
    }
    // With no schemes given, even a well-formed URL is refused.
    EXPECT_FALSE(formatUrlParam("quorvane://roomID(1)", {}));
}

TEST(UrlLaunch, DecodingIsBounded) {
    // Escaped ten times over: the passes stop long before the end.
    std::string deep = "%41";
    // Each round turns the single % into %25: %41, %2541, %252541 and so on. After ten rounds it
    // would take eleven decoding passes to reach A.
    for (int i = 0; i < 10; ++i) {
        std::string next;
        for (char c : deep) next += c == '%' ? "%25" : std::string(1, c);
        deep = next;
    }
    deep = "quorvane://nickName(" + deep + ")";
    const auto got = formatUrlParam(deep, kSchemes);
    ASSERT_TRUE(got);
    // A leftover % shows that decoding stopped at its pass limit; the text is still returned, not
    // refused.
    EXPECT_NE(got->find('%'), std::string::npos);
}

// The first opening parenthesis ends the key and the next closing one ends the value, so "A(b"
// keeps its inner parenthesis. An unclosed pair is dropped, text before a stray closing
// parenthesis is discarded, and a repeated key keeps its last value.
TEST(UrlLaunch, ParsingSplitsPairsAtParentheses) {
    using Pairs = std::map<std::string, std::string>;
    struct Case {
        const char* text;
        Pairs pairs;
    } cases[] = {
        {"roomID(1001)nickName(Ann)", {{"roomID", "1001"}, {"nickName", "Ann"}}},
        {"roomID(1001)nickName(Ann", {{"roomID", "1001"}}},
        {"nickName(A(b)", {{"nickName", "A(b"}}},
        {"noParen)roomID(1)", {{"roomID", "1"}}},
        {"roomID(1)roomID(2)", {{"roomID", "2"}}},
        {"no pairs at all", {}},
        {"(x)", {{"", "x"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(GetOperateWithUrlText(c.text), c.pairs) << c.text;
}

// userType(1) gives loginKind 0; a missing userType or a 2 gives 1. Number reading skips a leading
// blank and stops at trailing text, so " 1089x" becomes 1089, and too large a value clamps to the
// int maximum.
TEST(UrlLaunch, RecordFollowsTheKeys) {
    auto p =
        makeUrlLoginParam(GetOperateWithUrlText("userType(1)userName(alice)userPwd(alice-1089)roomID(1002)"
                                                "svrAddress(127.0.0.1)svrPort( 1089x)auto(1)"));
    EXPECT_EQ(p.loginKind, 0u);
    EXPECT_EQ(p.userName, "alice");
    EXPECT_EQ(p.roomID, "1002");
    EXPECT_EQ(p.svrPort, 1089);
    EXPECT_EQ(p.autoFlag, 1);
    p = makeUrlLoginParam(GetOperateWithUrlText("roomID(1001)nickName(Ann)"));
    EXPECT_EQ(p.loginKind, 1u) << "no userType: a login by room number";
    EXPECT_EQ(p.svrPort, 0);
    EXPECT_EQ(makeUrlLoginParam(GetOperateWithUrlText("userType(2)")).loginKind, 1u);
    EXPECT_EQ(textIntValue("-12"), -12);
    EXPECT_EQ(textIntValue("x"), 0);
    EXPECT_EQ(textIntValue("99999999999"), 2147483647);
}

// An empty key means the record passes. userType(1) passes without a room or password, but either
// one is checked when given. 4294967296 is 2^32 and would wrap to 0 in 32 bits, so the limit has
// to be tested on the unwrapped number.
TEST(UrlLaunch, ValuesArecheckedAsTheLoginWindowChecksThem) {
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"roomID(1001)nickName(Ann)", ""},
        {"roomID(1001)", "loginWnd_errorMsg_InputNickName"},
        {"roomID(99999999999)nickName(Ann)", "loginWnd_errorMsg_RoomIDLimit"},
        {"roomID(4294967296)nickName(Ann)", "loginWnd_errorMsg_RoomIDLimit"},
        {"roomID(1001)nickName(Ann)svrPort(70000)", "loginWnd_errorMsg_SrvPortNotFormat"},
        {"roomID(1001)nickName(Ann)svrPort(-1)", "loginWnd_errorMsg_SrvPortNotFormat"},
        {"roomID(1001)nickName(Ann)svrAddress(evil.example.org;rm)", "loginWnd_errorMsg_SrvAddresNotFormat"},
        {"userType(1)userName(alice)", ""},
        {"userType(1)userName(al ice)", "loginWnd_errorMsg_UserNameHasSpace"},
        {"userType(1)userName(alice)userPwd(abc)", "loginWnd_errorMsg_UserPsdLimit"},
        {"userType(1)userName(alice)roomID(12x)", "loginWnd_errorMsg_RoomIDLimit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkUrlLoginParam(makeUrlLoginParam(GetOperateWithUrlText(c.text))), c.key) << c.text;
    std::string longNick = "roomID(1)nickName(" + std::string(65, 'n') + ")";
    EXPECT_EQ(checkUrlLoginParam(makeUrlLoginParam(GetOperateWithUrlText(longNick))),
              "loginWnd_errorMsg_NickNameLimit");
}

}  // namespace
}  // namespace app::login
