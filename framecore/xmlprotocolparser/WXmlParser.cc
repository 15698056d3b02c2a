#include "framecore/xmlprotocolparser/WXmlParser.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WText.h"
#include "framecore/zarivuve/WTiXmlParse.h"
#include "framecore/zarivuve/WUtf8.h"

namespace {

constexpr char kRootName[] = "cmd";

// TinyXML parses nested elements recursively, so a text of nothing but
// opening tags can exhaust the stack. Commands nest two or three deep.
constexpr int kMaxNesting = 64;

// Zero bytes after the text, as every document parse has them: an element
// is parsed here on its own, for the end of the command it returns.
constexpr size_t kSpareZeros = ZARIVUVE::kTiXmlSpareZeros;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A decimal number, with nothing but blanks around it.
bool decimal(char const* text, long long* out) {
    char const* p = text;
    char const* end = text + std::strlen(text);
    while (p < end && isSpace(*p)) ++p;
    while (end > p && isSpace(end[-1])) --end;
    if (p < end && *p == '+') ++p;
    long long v = 0;
    auto r = std::from_chars(p, end, v, 10);
    if (r.ec != std::errc() || r.ptr != end || p == end) return false;
    *out = v;
    return true;
}

// Well-formed UTF-8 (RFC 3629: shortest forms, no surrogates, at most
// U+10FFFF). TinyXML steps over a multi-byte character by its lead byte
// alone, so a sequence cut short would carry it past the terminator.
bool isUtf8(std::string const& text) {
    auto const* p = reinterpret_cast<unsigned char const*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// Whether the text opens with the root's own tag. Other roots are refused
// anyway, and TinyXML asserts on a "<" that ends the text.
bool opensWithRoot(std::string const& text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (text.compare(i, 4, "<cmd") != 0) return false;
    char next = i + 4 < text.size() ? text[i + 4] : '\0';
    return isSpace(next) || next == '/' || next == '>';
}

// Walks the elements of `text`: open(depth, at) at each start tag (`at` the
// offset of its "<", depth 1 for a root) and close(depth, end) where each
// element ends (`end` one past its last ">"; a self-closing tag closes where
// it opens). Comments, CDATA, declarations and quoted attribute values are
// skipped, so that what they hold is not counted. False for what XML 1.0
// forbids but TinyXML would take: control characters and "<" inside
// attribute values; also when open returns false.
template <class Open, class Close>
bool walkElements(std::string const& text, Open open, Close close) {
    size_t n = text.size();
    size_t i = 0;
    int depth = 0;
    auto skipPast = [&](char const* end) {
        size_t at = text.find(end, i);
        i = at == std::string::npos ? n : at + std::strlen(end);
    };
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;  // no XML character
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            i += 4;
            skipPast("-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i += 9;
            skipPast("]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            i += 2;
            skipPast("?>");
        } else if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "</") == 0) {
            const bool closing = text[i + 1] == '/';
            i += 2;
            skipPast(">");
            if (closing && depth > 0) close(depth--, i);
        } else {
            if (!open(++depth, i)) return false;
            ++i;
            char quote = 0;
            char last = 0;
            for (; i < n; ++i) {
                char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                    if (c == '<') return false;  // not allowed in a value (XML 1.0)
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
                if (!quote) last = c;
            }
            ++i;
            if (i <= n && last == '/') close(depth--, i);  // <x ... />
        }
    }
    return true;
}

// Whether no element in `text` nests deeper than `limit` (and walkElements
// finds nothing XML forbids).
bool nestingWithin(std::string const& text, int limit) {
    return walkElements(
        text, [&](int depth, size_t) { return depth <= limit; }, [](int, size_t) {});
}

// TinyXML keeps markup it cannot read (such as "<=...") as "unknown" nodes
// instead of failing; a command holds none.
bool hasUnknownNode(TiXmlNode const* node) {
    for (TiXmlNode const* c = node->FirstChild(); c; c = c->NextSibling())
        if (c->Type() == TiXmlNode::TINYXML_UNKNOWN || hasUnknownNode(c)) return true;
    return false;
}

TiXmlElement* field(TiXmlElement* e, char const* name) {
    return e && name ? e->FirstChildElement(name) : nullptr;
}

char const* fieldText(TiXmlElement* e, char const* name) {
    TiXmlElement* f = field(e, name);
    return f ? f->Attribute("val") : nullptr;
}

bool wideToUtf8(wchar_t const* value, std::string* out) {
    return ZARIVUVE::WideToUtf8(value, *out);
}

}  // namespace

bool WXmlParser_IsSafeText(std::string const& text) {
    return isUtf8(text) && nestingWithin(text, kMaxNesting);
}

int WXmlParser_Nesting(std::string const& text) {
    int deepest = 0;
    const bool ok = walkElements(
        text,
        [&](int depth, size_t) {
            deepest = std::max(deepest, depth);
            return true;
        },
        [](int, size_t) {});
    return ok ? deepest : -1;
}

int WXmlParser_MaxNesting() {
    return kMaxNesting;
}

bool WXmlParser_DropDeepElements(std::string const& text, int limit, std::string& out, int* dropped) {
    std::vector<std::pair<size_t, size_t>> cuts;
    int cutDepth = 0;
    size_t cutStart = 0;
    const bool ok = isUtf8(text) && walkElements(
                                        text,
                                        [&](int depth, size_t at) {
                                            if (cutDepth == 0 && depth > limit) {
                                                cutDepth = depth;
                                                cutStart = at;
                                            }
                                            return true;
                                        },
                                        [&](int depth, size_t end) {
                                            if (cutDepth != 0 && depth == cutDepth) {
                                                cuts.emplace_back(cutStart, end);
                                                cutDepth = 0;
                                            }
                                        });
    if (!ok) return false;
    if (cutDepth != 0) cuts.emplace_back(cutStart, text.size());  // never closed
    out.clear();
    size_t from = 0;
    for (auto const& [start, end] : cuts) {
        out.append(text, from, start - from);
        from = end;
    }
    out.append(text, from, std::string::npos);
    if (dropped) *dropped = static_cast<int>(cuts.size());
    return true;
}

char const* WXmlParser_LoadCommand(TiXmlElement& e, char const* text, int length) {
    if (!text || length <= 0) return nullptr;
    // TinyXML reads up to a terminator; give it a terminated copy of no more
    // than the caller's bytes. The spare zero bytes keep even a misstep over
    // the terminator inside the copy.
    auto const* nul = static_cast<char const*>(std::memchr(text, 0, static_cast<size_t>(length)));
    size_t n = nul ? static_cast<size_t>(nul - text) : static_cast<size_t>(length);
    std::string copy(text, n);
    e = TiXmlElement("");
    if (!opensWithRoot(copy) || !isUtf8(copy) || !nestingWithin(copy, kMaxNesting)) return nullptr;
    copy.append(kSpareZeros - 1, '\0');  // with the string's own, kSpareZeros
    char const* end = e.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!end || end > copy.c_str() + n || std::strcmp(e.Value(), kRootName) != 0 || hasUnknownNode(&e)) {
        e = TiXmlElement("");
        return nullptr;
    }
    return text + (end - copy.c_str());
}

char const* WXmlParser_GetCommand(TiXmlElement* e, uint16_t& id) {
    char const* text = e ? e->Attribute("id") : nullptr;
    long long v = 0;
    // An id outside the 16-bit range is not some other command.
    if (!text || !decimal(text, &v) || v < 0 || v > 0xFFFF) return nullptr;
    id = static_cast<uint16_t>(v);
    return text;
}

intptr_t WXmlParser_SetCommand(TiXmlElement* e, uint16_t id) {
    if (!e) return 0;
    e->SetAttribute("id", static_cast<int>(id));
    return 1;
}

char const* WXmlParser_GetVersion(TiXmlElement* e) {
    return e ? e->Attribute("ver") : nullptr;
}

intptr_t WXmlParser_SetVersion(TiXmlElement* e, char const* ver) {
    if (!e || !ver) return 0;
    e->SetAttribute("ver", ver);
    return 1;
}

char const* WXmlParser_GetSeqnum(TiXmlElement* e, int& seq) {
    char const* text = e ? e->Attribute("seq") : nullptr;
    long long v = 0;
    if (!text || !decimal(text, &v) || v < INT_MIN || v > INT_MAX) return nullptr;
    seq = static_cast<int>(v);
    return text;
}

intptr_t WXmlParser_SetSeqnum(TiXmlElement* e, int seq) {
    if (!e) return 0;
    e->SetAttribute("seq", seq);
    return 1;
}

intptr_t WXmlParser_AddFieldValue(TiXmlElement* e, char const* name, char const* value) {
    if (!e || !name || !value) return 0;
    auto* f = new TiXmlElement(name);
    f->SetAttribute("val", value);
    e->LinkEndChild(f);
    return 1;
}

intptr_t WXmlParser_AddFieldValue(TiXmlElement* e, char const* name, wchar_t const* value) {
    if (!e || !name || !value) return 0;
    std::string utf8;
    if (!wideToUtf8(value, &utf8)) {
        e->LinkEndChild(new TiXmlElement(name));
        return 0;
    }
    return WXmlParser_AddFieldValue(e, name, utf8.c_str());
}

intptr_t WXmlParser_AddFieldValue(TiXmlElement* e, char const* name, int value) {
    return WXmlParser_AddFieldValue(e, name, std::to_string(value).c_str());
}

intptr_t WXmlParser_AddFieldValue(TiXmlElement* e, char const* name, _GUID const& value) {
    return WXmlParser_AddFieldValue(e, name, ZARIVUVE::GuidToString(value).c_str());
}

intptr_t WXmlParser_SetFieldValue(TiXmlElement* e, char const* name, char const* value) {
    TiXmlElement* f = field(e, name);
    if (!f || !value) return 0;
    f->SetAttribute("val", value);
    return 1;
}

intptr_t WXmlParser_SetFieldValue(TiXmlElement* e, char const* name, wchar_t const* value) {
    std::string utf8;
    if (!field(e, name) || !value || !wideToUtf8(value, &utf8)) return 0;
    return WXmlParser_SetFieldValue(e, name, utf8.c_str());
}

intptr_t WXmlParser_SetFieldValue(TiXmlElement* e, char const* name, int value) {
    return WXmlParser_SetFieldValue(e, name, std::to_string(value).c_str());
}

intptr_t WXmlParser_SetFieldValue(TiXmlElement* e, char const* name, _GUID const& value) {
    return WXmlParser_SetFieldValue(e, name, ZARIVUVE::GuidToString(value).c_str());
}

char const* WXmlParser_GetFieldValue(TiXmlElement* e, char const* name, char* buf, uint32_t size) {
    char const* text = fieldText(e, name);
    if (!text || !buf) return text;
    size_t n = std::strlen(text);
    if (n >= size) return nullptr;
    std::memcpy(buf, text, n + 1);
    return text;
}

char const* WXmlParser_GetFieldValue(TiXmlElement* e, char const* name, wchar_t* buf, uint32_t chars) {
    if (!buf || chars == 0) return nullptr;
    char const* text = fieldText(e, name);
    if (!text) return nullptr;
    int capacity = chars > static_cast<uint32_t>(INT_MAX / 4) ? INT_MAX / 4 : static_cast<int>(chars);
    return ZARIVUVE::ConvertUtf8ToUnicode(text, buf, capacity) == 0 ? nullptr : text;
}

char const* WXmlParser_GetFieldValue(TiXmlElement* e, char const* name, int& out) {
    char const* text = fieldText(e, name);
    long long v = 0;
    if (!text || !decimal(text, &v) || v < INT_MIN || v > static_cast<long long>(UINT32_MAX)) return nullptr;
    out = static_cast<int>(static_cast<uint32_t>(v));
    return text;
}

char const* WXmlParser_GetFieldValue(TiXmlElement* e, char const* name, _GUID& out) {
    char const* text = fieldText(e, name);
    if (!text) return nullptr;
    wchar_t wide[64];
    if (ZARIVUVE::ConvertUtf8ToUnicode(text, wide, 64) == 0) return nullptr;
    return ZARIVUVE::GUIDFromString(wide, &out) == S_OK ? text : nullptr;
}
