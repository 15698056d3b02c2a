/*
 * Parses text made of "key" = "value"; entries, with comments between them, into a table.
 * parseStrings() picks the encoding from the byte-order mark and brings UTF-16 to UTF-8, so that
 * Reader handles bytes of one encoding only. Reader moves a single position forward and stops at
 * the first error, returning the entries read until then together with the message.
 */
#include "platform/ui/StringsFile.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace platform::ui {

namespace {

// Encodes one code point in one to four bytes. U+00E9 takes two: 0xC0 | 3 gives 0xC3, and 0x80 |
// 0x29 gives 0xA9. Callers replace surrogates first, since they have no valid UTF-8 form.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UTF-16 (with its byte-order mark) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::string& bytes, bool bigEndian) {
    std::string out;
    // Whole units only; an odd last byte is dropped.
    const std::size_t n = bytes.size() / 2;
    for (std::size_t i = 1; i < n; ++i) {  // unit 0 is the mark
        auto unit = [&](std::size_t k) -> std::uint32_t {
            const auto a = std::uint8_t(bytes[2 * k]), b = std::uint8_t(bytes[2 * k + 1]);
            return bigEndian ? (a << 8 | b) : (b << 8 | a);
        };
        std::uint32_t u = unit(i);
        // A high half counts only with a low half right behind it. D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600; the extra ++i then skips the low half.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        appendUtf8(out, u);
    }
    return out;
}

// Keeps a reference to the text, which must outlive the reader. A temporary passed to the
// constructor lasts only for that full expression, enough for a chained read().
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}

    StringsTable read() {
        StringsTable table;
        while (true) {
            skipSpace();
            // Needed apart from the end check: an unterminated comment leaves the position at its
            // start, not at the end of the text.
            if (failed()) break;
            if (pos_ >= s_.size()) break;
            std::string key, value;
            if (!quoted(key)) break;
            skipSpace();
            if (!expect('=')) break;
            skipSpace();
            if (!quoted(value)) break;
            skipSpace();
            if (!expect(';')) break;
            // A repeated key takes the later value.
            table.entries[key] = value;
        }
        table.error = error_;
        return table;
    }

private:
    bool failed() const { return !error_.empty(); }

    void fail(const std::string& what) {
        // Keeps the first message, with the line reached at that moment; later failures don't
        // replace it.
        if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + what;
    }

    void skipSpace() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (s_.compare(pos_, 2, "/*") == 0) {
                const std::size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string::npos) return fail("unterminated comment");
                // Newlines inside a comment are counted here, because the jump past it would skip
                // them and later errors would name too low a line.
                for (std::size_t i = pos_; i < end; ++i) line_ += s_[i] == '\n';
                pos_ = end + 2;
            } else if (s_.compare(pos_, 2, "//") == 0) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else {
                return;
            }
        }
    }

    bool expect(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        fail(std::string("expected '") + c + "'");
        return false;
    }

    int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads exactly four hex digits, each shifting the earlier ones up by four bits: 00E9 ends as
    // 0xE9. The end of the text counts as a bad digit.
    bool readUnit(std::uint32_t& unit) {
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= s_.size() || hex(s_[pos_]) < 0) {
                fail("bad \\U escape");
                return false;
            }
            unit = unit << 4 | std::uint32_t(hex(s_[pos_++]));
        }
        return true;
    }

    // Appends the unescaped text to `out` and leaves the position behind the closing quote. A raw
    // newline is allowed inside and kept.
    bool quoted(std::string& out) {
        if (!expect('"')) return false;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') return true;
            if (c == '\n') ++line_;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last character leads to the unterminated-string error below.
            if (pos_ >= s_.size()) break;
            const char e = s_[pos_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '\'':
                    out += '\'';
                    break;
                case 'U':
                case 'u': {
                    std::uint32_t u;
                    if (!readUnit(u)) return false;
                    // Characters above U+FFFF are written as two escapes, one per surrogate, and
                    // must be joined before encoding, with the same sum as in utf16ToUtf8().
                    if (u >= 0xD800 && u < 0xDC00 && s_.compare(pos_, 2, "\\U") == 0) {
                        pos_ += 2;
                        std::uint32_t low;
                        if (!readUnit(low)) return false;
                        u = (low >= 0xDC00 && low < 0xE000) ? 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)
                                                            : 0xFFFD;
                    } else if (u >= 0xD800 && u < 0xE000) {
                        u = 0xFFFD;
                    }
                    appendUtf8(out, u);
                    break;
                }
                default:
                    // An unknown escape loses its backslash and keeps the character: \q gives q.
                    out += e;
                    break;
            }
        }
        fail("unterminated string");
        return false;
    }

    const std::string& s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

}  // namespace

StringsTable parseStrings(const std::string& raw) {
    if (raw.size() >= 2 && std::uint8_t(raw[0]) == 0xFF && std::uint8_t(raw[1]) == 0xFE)
        return Reader(utf16ToUtf8(raw, false)).read();
    if (raw.size() >= 2 && std::uint8_t(raw[0]) == 0xFE && std::uint8_t(raw[1]) == 0xFF)
        return Reader(utf16ToUtf8(raw, true)).read();
    // The mark must be cut off, or the reader would meet it where it expects the first quote.
    // compare() clamps the length, so shorter input simply doesn't match.
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        const std::string rest = raw.substr(3);
        return Reader(rest).read();
    }
    return Reader(raw).read();
}

std::optional<StringsTable> readStringsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Only a file that can't be opened gives nullopt; syntax errors are reported in the table's
    // `error`.
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseStrings(ss.str());
}

}  // namespace platform::ui
