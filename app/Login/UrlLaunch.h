// Launch URLs: a declared scheme, "://", then pairs key "(" value ")"
// ("quorvane://roomID(1001)nickName(Ann)"). Decoding, parsing, the record
// handed to the login window and the checks its values must pass.
//
// A URL comes from any web page or mail, so: percent escapes are undone a
// bounded number of times, only the leading scheme prefix is removed,
// text that is not UTF-8 or holds control characters is dropped, and every
// value is checked as the login window checks typed input before anything
// is done with it. URLs and their values are never logged: they may carry
// passwords. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app::login {

// The launch parameters, in the order the login window takes them.
struct UrlLoginParam {
    // 0 account login ("userType" 1), 1 login by room number (anything else).
    uint32_t loginKind : 10 = 1;
    std::string userName;
    std::string roomID;
    std::string roomPwd;
    std::string userPwd;
    std::string svrAddress;
    std::string nickName;
    int32_t svrPort = 0;
    int32_t autoFlag = 0;
};

// Passes of percent decoding at most; a text still changing after them is
// taken as it stands then.
constexpr int kMaxUrlDecodePasses = 4;

// Undoes %XX escapes once; invalid escapes stay as they are.
std::string percentDecodeOnce(const std::string& text);

// The decoded text without its scheme prefix (one of `prefixes`, each
// "scheme://", tried in order, the scheme's letter case ignored); the
// decoded text unchanged when no prefix leads it. nullopt when no scheme is
// declared, or the decoded text is not UTF-8 or holds control characters.
std::optional<std::string> formatUrlParam(const std::string& text, const std::vector<std::string>& prefixes);

// The pairs of a decoded text: split at ")", key before the first "(" of
// each piece but the last, value after it. Pieces without "(" are skipped;
// a key given twice keeps its last value.
std::map<std::string, std::string> GetOperateWithUrlText(const std::string& text);

// The integer value of a text: leading blanks skipped, an optional sign,
// digits up to the first other character (none give 0), saturated at the
// 32-bit range.
int32_t textIntValue(const std::string& text);

// The record of a launch's pairs; missing keys give "" and 0.
UrlLoginParam makeUrlLoginParam(const std::map<std::string, std::string>& pairs);

// The string-table key of the first value that the login window would
// refuse, "" when all pass: the room number and nickname of a room-number
// launch, the user name (and a given password) of an account launch, a
// given room password, server address and port.
std::string checkUrlLoginParam(const UrlLoginParam& param);

}  // namespace app::login
