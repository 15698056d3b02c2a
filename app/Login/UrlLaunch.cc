/*
 * Turns the text of a launch URL into a checked login record in separate steps. formatUrlParam()
 * undoes the escapes, refuses unusable text and removes the scheme; GetOperateWithUrlText() splits
 * the rest into pairs; makeUrlLoginParam() fills the record, and checkUrlLoginParam() names the
 * first value that is refused. The record is filled without complaint even from bad values, so the
 * check has to run before the record is used. The functions share no state.
 */
#include "app/Login/UrlLaunch.h"

#include <cctype>
#include <limits>

#include "app/Login/LoginInput.h"

namespace app::login {

namespace {

// Gives -1 for a character that is no hex digit, which percentDecodeOnce() tests for.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c >> 5) == 0x6) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A lone continuation byte or a lead byte of 0xF8 and above lands here.
            return false;
        }
        // The sequence is cut off by the end of the text; the test also keeps the loop below
        // inside the string.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            // Each continuation byte adds six bits: for C3 A4 the value goes from 3 to 3 * 64 +
            // 0x24 = 0xE4.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

bool startsWithIgnoringSchemeCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

std::string percentDecodeOnce(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the sign, so "50%" and "%4" stay as they are.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // The decoded byte is not looked at again in this pass: "%2541" gives "%41", not
                // "A".
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::string> formatUrlParam(const std::string& text, const std::vector<std::string>& prefixes) {
    if (prefixes.empty()) return std::nullopt;
    // Every pass that changes the text makes it shorter, so the loop ends
    // anyway; the bound keeps a deeply escaped text from costing more.
    std::string decoded = text;
    // "%2541" becomes "%41", then "A", and the third pass changes nothing and ends the loop.
    for (int pass = 0; pass < kMaxUrlDecodePasses; ++pass) {
        std::string next = percentDecodeOnce(decoded);
        if (next == decoded) break;
        decoded = std::move(next);
    }
    // Checked only after decoding, so that a line break written as %0A is found too.
    if (!isUtf8(decoded) || hasControlCharacters(decoded)) return std::nullopt;
    for (const std::string& prefix : prefixes) {
        // An empty prefix would match every text and hide the prefixes after it, so it is skipped.
        if (!prefix.empty() && startsWithIgnoringSchemeCase(decoded, prefix))
            return decoded.substr(prefix.size());
    }
    return decoded;
}

std::map<std::string, std::string> GetOperateWithUrlText(const std::string& text) {
    std::map<std::string, std::string> pairs;
    std::size_t start = 0;
    while (true) {
        const std::size_t close = text.find(')', start);
        if (close == std::string::npos) break;  // the rest is never used
        const std::string piece = text.substr(start, close - start);
        const std::size_t open = piece.find('(');
        // Only the first "(" separates: "a(b(c)" gives the key "a" and the value "b(c". Assigning
        // through the index lets a later pair replace an earlier one.
        if (open != std::string::npos) pairs[piece.substr(0, open)] = piece.substr(open + 1);
        start = close + 1;
    }
    return pairs;
}

int32_t textIntValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Stops the digits before 64 bits can overflow. The limit is 2147483648, one more than the
        // largest positive result, so that "-2147483648" still comes out exactly; longer numbers
        // are cut to the range below.
        if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

UrlLoginParam makeUrlLoginParam(const std::map<std::string, std::string>& pairs) {
    auto get = [&](const char* key) {
        const auto it = pairs.find(key);
        return it == pairs.end() ? std::string() : it->second;
    };
    UrlLoginParam p;
    // A missing userType reads as "", which gives 0 and therefore a login by room number.
    p.loginKind = textIntValue(get("userType")) == 1 ? 0 : 1;
    p.userName = get("userName");
    p.roomID = get("roomID");
    p.roomPwd = get("roomPwd");
    p.userPwd = get("userPwd");
    p.svrAddress = get("svrAddress");
    p.nickName = get("nickName");
    p.svrPort = textIntValue(get("svrPort"));
    p.autoFlag = textIntValue(get("auto"));
    return p;
}

std::string checkUrlLoginParam(const UrlLoginParam& p) {
    // Holds the key of the latest check; each condition assigns it and returns as soon as it is
    // not empty, so the order of the checks decides which message wins.
    std::string key;
    if (p.loginKind != 0) {
        if (!(key = checkRoomNumber(p.roomID)).empty()) return key;
        if (!(key = checkNickName(p.nickName)).empty()) return key;
    } else {
        if (!(key = checkUserName(p.userName)).empty()) return key;
        if (!p.userPwd.empty() && !(key = checkPassword(p.userPwd)).empty()) return key;
        if (!p.roomID.empty() && !(key = checkRoomNumber(p.roomID)).empty()) return key;
    }
    if (utf16Length(p.roomPwd) > 64) return "loginWnd_errorMsg_UserPsdLimit";
    if (!p.svrAddress.empty() && !(key = checkServerAddress(p.svrAddress)).empty()) return key;
    // 0 stands for a port that was not given and passes; -5 and 70000 are refused.
    if (p.svrPort != 0 && (p.svrPort < 1 || p.svrPort > 65535)) return "loginWnd_errorMsg_SrvPortNotFormat";
    return "";
}

}  // namespace app::login
