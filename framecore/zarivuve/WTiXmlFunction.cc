/*
 * Reads and writes values kept as the first node under a named child element. Getters find that
 * node through firstNode and, apart from the copying TiXmlGetValue, return a pointer to text owned
 * by the document, good until the node changes or goes; typed ones also convert it into an out
 * parameter. Typed setters and adders turn the value into UTF-8 text and end in TiXmlSetValue or
 * TiXmlAddValue, which check for null and build the nodes.
 */
#include "framecore/zarivuve/WTiXmlFunction.h"

#include <tinyxml.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "framecore/zarivuve/WText.h"
#include "framecore/zarivuve/WUtf8.h"

namespace ZARIVUVE {

namespace {

TiXmlNode* firstNode(TiXmlElement* e, char const* name) {
    if (!e || !name) return nullptr;
    TiXmlElement* child = e->FirstChildElement(name);
    return child ? child->FirstChild() : nullptr;
}

// atoi without its undefined overflow.
int decimalValue(char const* text) {
    errno = 0;
    // strtol saturates at the limits of long and the clamps below narrow that to int: "3000000000"
    // gives 2147483647, "12abc" gives 12 and "abc" gives 0.
    long v = std::strtol(text, nullptr, 10);
    errno = 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// atof, but "." is the decimal point whatever the process locale says.
double floatValue(char const* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    // from_chars takes neither leading blanks nor a plus sign, so both are skipped first: " +2.5"
    // gives 2.5.
    if (*text == '+') ++text;
    double v = 0.0;
    auto r = std::from_chars(text, text + std::strlen(text), v);
    // Text that is no number, or one out of range, gives 0.0; whatever follows the number is
    // ignored.
    return r.ec == std::errc() ? v : 0.0;
}

std::string intText(int value) {
    return std::to_string(value);
}

std::string doubleText(double value) {
    char buf[64];
    // to_chars writes no terminator, so the string is built from the range. 1.5 gives "1.500"; a
    // value needing more than 64 characters, such as 1e70, becomes "0.000".
    auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 3);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000");
}

// UTF-8 form of a wide text; false when it has no such form.
bool utf8Text(wchar_t const* text, std::string* out) {
    return WideToUtf8(text, *out);
}

}  // namespace

char const* TiXmlGetValue(TiXmlElement* e, char const* name) {
    TiXmlNode* node = firstNode(e, name);
    return node ? node->Value() : nullptr;
}

char const* TiXmlGetValue(TiXmlElement* e, char const* name, char* buf, uint32_t size) {
    char const* value = TiXmlGetValue(e, name);
    if (!value || !buf || std::strlen(value) >= size) return nullptr;
    std::memcpy(buf, value, std::strlen(value) + 1);
    return buf;
}

char const* TiXmlGetNextValue(TiXmlElement* e, char const* name) {
    if (!e || !name) return nullptr;
    // The search begins after e itself, not among its children.
    TiXmlNode* next = e->NextSibling(name);
    TiXmlElement* element = next ? next->ToElement() : nullptr;
    TiXmlNode* node = element ? element->FirstChild() : nullptr;
    return node ? node->Value() : nullptr;
}

void TiXmlAddValue(TiXmlElement* e, char const* name, char const* text) {
    if (!e || !name || !text) return;
    auto* child = new TiXmlElement(name);
    // LinkEndChild takes ownership, so each node is freed with its parent.
    child->LinkEndChild(new TiXmlText(text));
    e->LinkEndChild(child);
}

void TiXmlSetValue(TiXmlElement* e, char const* name, char const* text) {
    if (!e || !name || !text) return;
    TiXmlElement* child = e->FirstChildElement(name);
    if (!child) {
        TiXmlAddValue(e, name, text);
        return;
    }
    TiXmlNode* node = child->FirstChild();
    // Only a text node is overwritten: SetValue on a nested element would rename it.
    if (node && node->ToText())
        node->SetValue(text);
    else
        child->LinkEndChild(new TiXmlText(text));
}

char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, char* buf, uint32_t size) {
    char const* value = TiXmlGetValue(e, name);
    if (!value) return nullptr;
    if (buf && size > 0) std::strncpy(buf, value, size);
    return value;
}

char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, wchar_t* buf, uint32_t chars) {
    char const* value = TiXmlGetValue(e, name);
    if (!value || !buf || chars == 0) return nullptr;
    // Keeps the capacity, and its size in bytes at 4 per character, within int.
    int capacity = chars > static_cast<uint32_t>(INT_MAX / 4) ? INT_MAX / 4 : static_cast<int>(chars);
    return ConvertUtf8ToUnicode(value, buf, capacity) == 0 ? nullptr : value;
}

char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, int& out) {
    char const* value = TiXmlGetValue(e, name);
    // A missing child leaves out as it was, so callers can preset a default.
    if (value) out = decimalValue(value);
    return value;
}

char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, _GUID& out) {
    char const* value = TiXmlGetValue(e, name);
    if (!value) return nullptr;
    wchar_t wide[64];
    // A value of 64 characters or more fails here, as its terminator has no room.
    if (ConvertUtf8ToUnicode(value, wide, 64) == 0) return nullptr;
    return GUIDFromString(wide, &out) == S_OK ? value : nullptr;
}

char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, double& out) {
    char const* value = TiXmlGetValue(e, name);
    if (value) out = floatValue(value);
    return value;
}

void TiXmlSetElementValue(TiXmlElement* e, char const* name, char const* text) {
    TiXmlSetValue(e, name, text);
}

void TiXmlSetElementValue(TiXmlElement* e, char const* name, wchar_t const* text) {
    std::string utf8;
    // When the conversion fails the child keeps its old value.
    if (e && name && text && utf8Text(text, &utf8)) TiXmlSetValue(e, name, utf8.c_str());
}

void TiXmlSetElementValue(TiXmlElement* e, char const* name, int value) {
    // The temporary string lives until the call returns, and TinyXML keeps its own copy.
    TiXmlSetValue(e, name, intText(value).c_str());
}

void TiXmlSetElementValue(TiXmlElement* e, char const* name, _GUID const& value) {
    TiXmlSetValue(e, name, GuidToString(value).c_str());
}

void TiXmlSetElementValue(TiXmlElement* e, char const* name, double value) {
    TiXmlSetValue(e, name, doubleText(value).c_str());
}

void TiXmlAddElementValue(TiXmlElement* e, char const* name, char const* text) {
    TiXmlAddValue(e, name, text);
}

void TiXmlAddElementValue(TiXmlElement* e, char const* name, wchar_t const* text) {
    std::string utf8;
    if (e && name && text && utf8Text(text, &utf8)) TiXmlAddValue(e, name, utf8.c_str());
}

void TiXmlAddElementValue(TiXmlElement* e, char const* name, int value) {
    TiXmlAddValue(e, name, intText(value).c_str());
}

void TiXmlAddElementValue(TiXmlElement* e, char const* name, _GUID const& value) {
    TiXmlAddValue(e, name, GuidToString(value).c_str());
}

void TiXmlAddElementValue(TiXmlElement* e, char const* name, double value) {
    TiXmlAddValue(e, name, doubleText(value).c_str());
}

}  // namespace ZARIVUVE
