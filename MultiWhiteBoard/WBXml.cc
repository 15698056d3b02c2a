/*
 * Converts between the XML text of the board model and TinyXML elements, and reads and writes
 * their integer attributes. Parsing first checks the text, retries with the too deeply nested
 * elements removed if depth was the problem, and only then hands it to TinyXML. The elements
 * returned belong to the caller's document and live no longer than it does. A separate pass
 * repairs invalid UTF-8 byte by byte.
 */
#include "MultiWhiteBoard/WBXml.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "framecore/framework/FrameLog.h"
#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/zarivuve/WTiXmlParse.h"

bool WBReadIntAttr(TiXmlElement* e, char const* name, int32_t& out) {
    char const* s = e ? e->Attribute(name) : nullptr;
    // A missing attribute leaves out untouched, while one without digits, such as "abc", stores 0
    // and returns true.
    if (!s) return false;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    uint64_t v = 0;
    bool big = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // Past this bound, v * 10 + 9 might not fit in 64 bits. The remaining digits are skipped,
        // and the value is clamped below.
        if (v > (UINT64_MAX - 9) / 10) {
            big = true;
            continue;
        }
        v = v * 10 + static_cast<uint64_t>(*s - '0');
    }
    int64_t value;
    if (big || v > static_cast<uint64_t>(INT64_MAX))
        value = negative ? INT64_MIN : INT64_MAX;
    else
        value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    // Only the low 32 bits are kept: "4294967295" gives -1, as does a positive number clamped to
    // INT64_MAX, while one clamped to INT64_MIN gives 0.
    out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    return true;
}

void WBWriteIntAttr(TiXmlElement* e, char const* name, int64_t value) {
    // For example, 4278190335 (0xFF0000FF) is written as -16776961. The element must not be null.
    e->SetAttribute(name, static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

std::string WBPrintCompact(TiXmlElement const& e) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e.Accept(&printer);
    return printer.Str();
}

TiXmlElement* WBParseText(std::string const& text, TiXmlDocument& doc) {
    std::string shallow;
    std::string const* readable = &text;
    if (!WXmlParser_IsSafeText(text)) {
        // Parts nested deeper than the reader goes are skipped, not the
        // whole document: one such element under a page would otherwise
        // leave a joining client without any board.
        int dropped = 0;
        // If the nesting is within the limit, the text failed for another reason, and dropping
        // deep elements would not help.
        if (WXmlParser_Nesting(text) <= WXmlParser_MaxNesting() ||
            !WXmlParser_DropDeepElements(text, WXmlParser_MaxNesting(), shallow, &dropped)) {
            FrameLogPrint(1, "whiteboard: XML of %zu bytes that is not safe to parse is dropped\n",
                          text.size());
            return nullptr;
        }
        FrameLogPrint(1, "whiteboard: %d parts of XML of %zu bytes nest deeper than %d levels; skipped\n",
                      dropped, text.size(), WXmlParser_MaxNesting());
        readable = &shallow;
    }
    ZARIVUVE::TiXmlParseText(doc, *readable, TIXML_ENCODING_UTF8);
    return doc.RootElement();
}

TiXmlElement* WBParseRoot(std::string const& text, char const* name, TiXmlDocument& doc) {
    TiXmlElement* root = WBParseText(text, doc);
    return root && std::strcmp(root->Value(), name) == 0 ? root : nullptr;
}

std::string WBValidUtf8(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    auto const* s = reinterpret_cast<unsigned char const*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        // Length 0 marks bytes that cannot start a sequence: stray continuation bytes, C0 and C1
        // (overlong forms) and F5 upwards (beyond U+10FFFF).
        size_t len = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        if (ok && len == 3) {
            // Rejects overlong forms after E0 and UTF-16 surrogates after ED.
            ok = !(c == 0xE0 && s[i + 1] < 0xA0) && !(c == 0xED && s[i + 1] > 0x9F);
        } else if (ok && len == 4) {
            // Rejects overlong forms after F0 and code points above U+10FFFF after F4.
            ok = !(c == 0xF0 && s[i + 1] < 0x90) && !(c == 0xF4 && s[i + 1] > 0x8F);
        }
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid character after a broken sequence survives: E2
            // 82 41 becomes two U+FFFD and "A".
            ++i;
        }
    }
    return out;
}
