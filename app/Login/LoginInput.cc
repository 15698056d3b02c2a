/*
 * Turns raw field text into either a string-table key or a number. The check functions first strip
 * what a paste leaves, then test from the cheapest and most specific message to the range test,
 * and stop at the first failure. roomNumberValue repeats the same cleaning, so text that passed
 * checkRoomNumber gives the number that was checked.
 */
#include "app/Login/LoginInput.h"

#include <algorithm>
#include <limits>

namespace app::login {

namespace {

// Empty text answers false, so std::stoull and std::stoul further down get at least one digit.
bool onlyDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasBlank(const std::string& s) {
    return s.find_first_of(" \t") != std::string::npos;
}

}  // namespace

// The lead byte gives the sequence length, and a four-byte sequence counts two (a surrogate pair):
// "aé" plus one emoji is 7 bytes and 4 units. A lead byte whose sequence would run past the end
// counts as a single byte, which keeps the index inside the text.
std::size_t utf16Length(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > text.size()) len = 1;
        n += len == 4 ? 2 : 1;
        i += len;
    }
    return n;
}

std::string trimBlanks(const std::string& text) {
    const auto b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

std::string withoutTrailingLineFeeds(const std::string& text) {
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

bool hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f;
    });
}

// Blanks at the ends count towards the ten units because the length is taken before trimming. That
// limit also keeps std::stoull from overflowing: 4294967295 passes, 4294967296 is refused by the
// range test.
std::string checkRoomNumber(const std::string& raw) {
    const std::string text = withoutTrailingLineFeeds(raw);
    if (text.empty()) return "loginWnd_errorMsg_InputRoomID";
    if (utf16Length(text) > 10) return "loginWnd_errorMsg_RoomIDLimit";
    const std::string t = trimBlanks(text);
    if (hasBlank(t)) return "loginWnd_errorMsg_RoomIDHasSpace";
    if (!onlyDigits(t)) return "loginWnd_errorMsg_RoomIDLimit";
    if (std::stoull(t) > std::numeric_limits<uint32_t>::max()) return "loginWnd_errorMsg_RoomIDLimit";
    return "";
}

std::string checkNickName(const std::string& text) {
    if (text.empty()) return "loginWnd_errorMsg_InputNickName";
    if (utf16Length(text) > 64 || hasControlCharacters(text)) return "loginWnd_errorMsg_NickNameLimit";
    return "";
}

std::string checkUserName(const std::string& text) {
    if (text.empty()) return "loginWnd_errorMsg_InputUserName";
    const std::string t = trimBlanks(text);
    if (hasBlank(t)) return "loginWnd_errorMsg_UserNameHasSpace";
    if (utf16Length(t) > 32 || hasControlCharacters(t)) return "loginWnd_errorMsg_UserNameLimit";
    return "";
}

std::string checkPassword(const std::string& text) {
    if (text.empty()) return "loginWnd_errorMsg_InputUserPsd";
    const std::size_t n = utf16Length(text);
    if (n < 4 || n > 32 || hasControlCharacters(text)) return "loginWnd_errorMsg_UserPsdLimit";
    return "";
}

std::string checkServerAddress(const std::string& raw) {
    const std::string text = withoutTrailingLineFeeds(raw);
    if (text.empty()) return "loginWnd_errorMsg_InputSrvAddres";
    const bool ok = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
    });
    if (!ok || text.size() > 253) return "loginWnd_errorMsg_SrvAddresNotFormat";
    return "";
}

// Five digits at most keep std::stoul in range; "00080" passes as 80, "0" and "65536" are refused.
std::string checkServerPort(const std::string& raw) {
    const std::string text = withoutTrailingLineFeeds(raw);
    if (text.empty()) return "loginWnd_errorMsg_InputSrvPort";
    if (!onlyDigits(text) || text.size() > 5) return "loginWnd_errorMsg_SrvPortNotFormat";
    const unsigned long port = std::stoul(text);
    if (port < 1 || port > 65535) return "loginWnd_errorMsg_SrvPortNotFormat";
    return "";
}

// The length test comes before the conversion, since std::stoull throws on a number too long for
// it. 0 stands for both "not a number" and "beyond 32 bits".
uint64_t roomNumberValue(const std::string& text) {
    const std::string t = trimBlanks(withoutTrailingLineFeeds(text));
    if (!onlyDigits(t) || t.size() > 10) return 0;
    const unsigned long long v = std::stoull(t);
    return v > std::numeric_limits<uint32_t>::max() ? 0 : v;
}

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The entry dropped is the front one, the first added. Callers pass SIZE_MAX to keep everything;
// the empty test protects erase when the limit is 0.
void addToHistory(std::vector<std::string>& history, const std::string& entry, std::size_t limit) {
    if (contains(history, entry)) return;
    if (history.size() >= limit && !history.empty()) history.erase(history.begin());
    history.push_back(entry);
}

}  // namespace app::login
