/*
 * Wraps TinyXML and the WXmlParser functions so that commands can be read, built, copied, printed
 * and edited. Whole commands are owned through CommandPtr, while child pointers belong to their
 * parent element and die with it. The field getters and Child accept a null element and answer
 * with no value, so the result of Child can go straight into a getter; AddChild needs a real
 * parent.
 */
#include "localservice/CommandXml.h"

#include <tinyxml.h>

#include <climits>

#include "framecore/xmlprotocolparser/WXmlParser.h"

namespace LOCALSERVICE {

CommandPtr ParseCommand(std::string_view text, uint16_t& id, std::string* error) {
    // The parser takes the length as an int, so a larger size is turned away before the cast
    // below.
    if (text.empty() || text.size() > INT_MAX) {
        if (error) *error = "empty or oversized text";
        return nullptr;
    }
    auto e = std::make_unique<TiXmlElement>("cmd");
    if (!WXmlParser_LoadCommand(*e, text.data(), static_cast<int>(text.size()))) {
        if (error) *error = "not a well-formed command element";
        return nullptr;
    }
    if (!WXmlParser_GetCommand(e.get(), id)) {
        if (error) *error = "command without a decimal id";
        return nullptr;
    }
    return e;
}

CommandPtr NewCommand(uint16_t id, char const* ver) {
    auto e = std::make_unique<TiXmlElement>("cmd");
    WXmlParser_SetCommand(e.get(), id);
    if (ver && *ver) WXmlParser_SetVersion(e.get(), ver);
    return e;
}

CommandPtr CopyAs(TiXmlElement const& e, uint16_t id) {
    auto copy = std::make_unique<TiXmlElement>(e);
    WXmlParser_SetCommand(copy.get(), id);
    return copy;
}

std::string PrintCommand(TiXmlElement const& e) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    e.Accept(&printer);
    return printer.Str();
}

void AddInt(TiXmlElement* e, char const* name, int64_t value) {
    // Going through uint32_t keeps the low 32 bits: 4294967295 is written as -1, which GetU32
    // turns back into 4294967295.
    WXmlParser_AddFieldValue(e, name, static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

void AddText(TiXmlElement* e, char const* name, std::string const& value) {
    WXmlParser_AddFieldValue(e, name, value.c_str());
}

TiXmlElement* AddChild(TiXmlElement* e, char const* name) {
    // The parent takes ownership of the new element, so the caller must not delete it.
    return e->LinkEndChild(new TiXmlElement(name))->ToElement();
}

std::optional<int32_t> GetInt(TiXmlElement* e, char const* name) {
    int v = 0;
    if (!e || !WXmlParser_GetFieldValue(e, name, v)) return std::nullopt;
    return v;
}

std::optional<uint32_t> GetU32(TiXmlElement* e, char const* name) {
    auto v = GetInt(e, name);
    if (!v) return std::nullopt;
    return static_cast<uint32_t>(*v);
}

std::optional<std::string> GetText(TiXmlElement* e, char const* name) {
    if (!e) return std::nullopt;
    // The typed null selects the text overload; the found text is copied below so that the result
    // does not depend on the element's lifetime.
    char const* v = WXmlParser_GetFieldValue(e, name, static_cast<char*>(nullptr), 0);
    if (!v) return std::nullopt;
    return std::string(v);
}

int32_t GetIntOr(TiXmlElement* e, char const* name, int32_t fallback) {
    return GetInt(e, name).value_or(fallback);
}

std::string GetTextOr(TiXmlElement* e, char const* name, std::string fallback) {
    auto v = GetText(e, name);
    return v ? *v : fallback;
}

TiXmlElement* Child(TiXmlElement* e, char const* name) {
    return e ? e->FirstChildElement(name) : nullptr;
}

int RemoveElements(TiXmlElement* e, char const* name) {
    if (!e) return 0;
    int removed = 0;
    TiXmlElement* c = e->FirstChildElement();
    while (c) {
        // RemoveChild deletes c, so its sibling is read first.
        TiXmlElement* next = c->NextSiblingElement();
        if (c->ValueStr() == name) {
            // A removed element counts as one, whatever matching elements lie inside it.
            e->RemoveChild(c);
            ++removed;
        } else {
            removed += RemoveElements(c, name);
        }
        c = next;
    }
    return removed;
}

void MaskElements(TiXmlElement* e, char const* name, char const* replacement) {
    if (!e) return;
    for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        // An element without val is not given one, and the children of a match are still visited.
        if (c->ValueStr() == name && c->Attribute("val")) c->SetAttribute("val", replacement);
        MaskElements(c, name, replacement);
    }
}

}  // namespace LOCALSERVICE
