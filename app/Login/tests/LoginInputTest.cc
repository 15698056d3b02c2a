// The login window's input limits and histories, case by case.
#include "app/Login/LoginInput.h"

#include <gtest/gtest.h>

namespace app::login {
namespace {

// One table row: the input and the string-table key that the check must return for it.
struct Case {
    const char* input;
    const char* key;  // "" passes
};

// Takes the check as a function pointer, so one loop serves the different limits. EXPECT_EQ lets
// the remaining rows run after a failure, and the message names the input that failed.
void Check(std::string (*check)(const std::string&), const std::vector<Case>& cases, const char* what) {
    for (const Case& c : cases) EXPECT_EQ(check(c.input), c.key) << what << " \"" << c.input << "\"";
}

// Two limits meet here. Eleven digits are too long, while 4294967296 has an allowed length but is
// one past the 32-bit maximum. Blanks around the number pass; a space inside has its own message,
// and a line break inside gets the general one.
TEST(LoginInput, RoomNumberLimits) {
    Check(checkRoomNumber,
          {{"", "loginWnd_errorMsg_InputRoomID"},
           {"1234567890", ""},
           {"12345678901", "loginWnd_errorMsg_RoomIDLimit"},
           {" 1001", ""},
           {"1001\t", ""},
           {"10 01", "loginWnd_errorMsg_RoomIDHasSpace"},
           {"10a1", "loginWnd_errorMsg_RoomIDLimit"},
           {"1001\n", ""},
           {"12\n34", "loginWnd_errorMsg_RoomIDLimit"},
           {"4294967295", ""},
           {"4294967296", "loginWnd_errorMsg_RoomIDLimit"},
           {"-1", "loginWnd_errorMsg_RoomIDLimit"}},
          "room");
    // The value function trims as the check does, and gives 0 for a number out of range.
    EXPECT_EQ(roomNumberValue(" 1001\n"), 1001u);
    EXPECT_EQ(roomNumberValue("4294967296"), 0u);
}

TEST(LoginInput, NickNameUserNameAndPasswordLimits) {
    const std::string n64(64, 'n'), n65(65, 'n');
    // 64 characters of two UTF-8 bytes each are 64 UTF-16 units.
    std::string umlauts;
    // 128 bytes in all, so a limit that counted bytes would refuse this name.
    for (int i = 0; i < 64; ++i) umlauts += "\xc3\xa4";
    Check(checkNickName,
          {{"", "loginWnd_errorMsg_InputNickName"},
           {n64.c_str(), ""},
           {n65.c_str(), "loginWnd_errorMsg_NickNameLimit"},
           {umlauts.c_str(), ""},
           {"Ann\nB", "loginWnd_errorMsg_NickNameLimit"},
           {" Ann Lee ", ""}},
          "nick");
    const std::string u32(32, 'u'), u33(33, 'u');
    Check(checkUserName,
          {{"", "loginWnd_errorMsg_InputUserName"},
           {"alice", ""},
           {" alice ", ""},
           {"al ice", "loginWnd_errorMsg_UserNameHasSpace"},
           {u32.c_str(), ""},
           {u33.c_str(), "loginWnd_errorMsg_UserNameLimit"}},
          "user");
    // Passwords run from 4 to 32 characters, tested on both sides of each end. The temporary
    // strings behind c_str() live until the whole call to Check() is done.
    Check(checkPassword,
          {{"", "loginWnd_errorMsg_InputUserPsd"},
           {"abc", "loginWnd_errorMsg_UserPsdLimit"},
           {"abcd", ""},
           {std::string(32, 'p').c_str(), ""},
           {std::string(33, 'p').c_str(), "loginWnd_errorMsg_UserPsdLimit"}},
          "password");
}

// A trailing line break is forgiven, one inside is not. The hyphen and a port joined on with a
// colon are refused as well.
TEST(LoginInput, ServerAddressAndPortLimits) {
    Check(checkServerAddress,
          {{"", "loginWnd_errorMsg_InputSrvAddres"},
           {"127.0.0.1", ""},
           {"meet.example.org", ""},
           {"meet.example.org\n", ""},
           {"meet-1.example.org", "loginWnd_errorMsg_SrvAddresNotFormat"},
           {"host:1089", "loginWnd_errorMsg_SrvAddresNotFormat"},
           {"a\nb", "loginWnd_errorMsg_SrvAddresNotFormat"},
           {"a b", "loginWnd_errorMsg_SrvAddresNotFormat"}},
          "server");
    // Both ends of 1 to 65535 are tested with their neighbours. The last row does not fit in 32
    // bits and must be refused, not wrapped into the range.
    Check(checkServerPort,
          {{"", "loginWnd_errorMsg_InputSrvPort"},
           {"1089", ""},
           {"1089\n", ""},
           {"1", ""},
           {"65535", ""},
           {"0", "loginWnd_errorMsg_SrvPortNotFormat"},
           {"65536", "loginWnd_errorMsg_SrvPortNotFormat"},
           {"10a", "loginWnd_errorMsg_SrvPortNotFormat"},
           {"99999999999", "loginWnd_errorMsg_SrvPortNotFormat"}},
          "port");
}

TEST(LoginInput, HistoryKeepsTenWithoutDuplicates) {
    std::vector<std::string> h;
    for (int i = 0; i < 10; ++i) addToHistory(h, "user" + std::to_string(i));
    // The list is full with user0 to user9 here; adding a known name neither drops an entry nor
    // changes the order.
    addToHistory(h, "user3");
    EXPECT_EQ(h.size(), 10u);
    EXPECT_EQ(h[3], "user3") << "a name already there does not move";
    // The eleventh name pushes out user0, which leaves user1 in front.
    addToHistory(h, "user10");
    ASSERT_EQ(h.size(), 10u);
    EXPECT_EQ(h.front(), "user1") << "the oldest went";
    EXPECT_EQ(h.back(), "user10");
}

// The samples take two, three and four bytes in UTF-8; only the four-byte one lies beyond U+FFFF
// and needs two units. A byte that is not valid UTF-8 counts as one.
TEST(LoginInput, Utf16LengthCountsSurrogatePairsTwice) {
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xc3\xa4"), 1u);
    EXPECT_EQ(utf16Length("\xe2\x82\xac"), 1u);
    EXPECT_EQ(utf16Length("\xf0\x9f\x98\x80"), 2u);
    EXPECT_EQ(utf16Length("\xff"), 1u);
}

}  // namespace
}  // namespace app::login
