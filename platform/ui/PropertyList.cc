/*
 * Turns XML property lists into a tree of PlistValue. readPropertyList() loads the bytes and hands
 * them to parsePropertyList(), which has TinyXML build a document and then converts the element
 * below the root recursively with readValue(). The first failure ends the whole conversion, and
 * its reason travels back up through one shared string; no partial tree is returned.
 */
#include "platform/ui/PropertyList.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framecore/zarivuve/WTiXmlParse.h"

namespace platform::ui {

const PlistValue* PlistValue::find(const std::string& key) const {
    if (kind != Kind::Dict) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

std::string PlistValue::stringFor(const std::string& key, const std::string& fallback) const {
    const PlistValue* v = find(key);
    // A value of another kind counts as missing: an integer under the key yields the fallback, not
    // its digits.
    return v && v->kind == Kind::String ? v->text : fallback;
}

namespace {

// Bounds the recursion of readValue(). The root value is at depth 0, so depth 64 is still read and
// 65 is refused.
constexpr int kMaxDepth = 64;

std::string textOf(const TiXmlElement* e) {
    // GetText() is null for an element without text, such as <string/>, and a std::string can't be
    // built from null.
    return e->GetText() ? e->GetText() : "";
}

bool readValue(const TiXmlElement* e, PlistValue& out, int depth, std::string& error) {
    if (depth > kMaxDepth) {
        error = "nesting too deep";
        return false;
    }
    const std::string tag = e->ValueStr();
    if (tag == "string") {
        out.kind = PlistValue::Kind::String;
        out.text = textOf(e);
    } else if (tag == "integer") {
        out.kind = PlistValue::Kind::Integer;
        const std::string t = textOf(e);
        char* end = nullptr;
        // strtoll() sets errno on overflow but does not clear it on success, so an old ERANGE
        // would reject a good number.
        errno = 0;
        out.integer = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be used up: "12x" stops at the x and is refused, as is an empty
        // text, which would otherwise pass as 0.
        if (t.empty() || *end != '\0' || errno == ERANGE) {
            error = "bad integer '" + t + "'";
            return false;
        }
    } else if (tag == "real") {
        out.kind = PlistValue::Kind::Real;
        out.real = std::strtod(textOf(e).c_str(), nullptr);
    } else if (tag == "true" || tag == "false") {
        out.kind = PlistValue::Kind::Boolean;
        out.boolean = tag == "true";
    } else if (tag == "date" || tag == "data") {
        out.kind = tag == "date" ? PlistValue::Kind::Date : PlistValue::Kind::Data;
        out.text = textOf(e);
    } else if (tag == "array") {
        out.kind = PlistValue::Kind::Array;
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            PlistValue v;
            if (!readValue(c, v, depth + 1, error)) return false;
            out.array.push_back(std::move(v));
        }
    } else if (tag == "dict") {
        out.kind = PlistValue::Kind::Dict;
        // Takes two siblings per round: k is the key and v its value. Setting k to v at the end
        // lets the loop's own step land on the next key.
        for (const TiXmlElement* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
            if (k->ValueStr() != "key") {
                error = "dict entry without key";
                return false;
            }
            const TiXmlElement* v = k->NextSiblingElement();
            if (!v) {
                error = "key '" + textOf(k) + "' without value";
                return false;
            }
            PlistValue value;
            if (!readValue(v, value, depth + 1, error)) return false;
            // When a key is repeated, the last value wins.
            out.dict[textOf(k)] = std::move(value);
            k = v;
        }
    } else {
        error = "unknown element <" + tag + ">";
        return false;
    }
    return true;
}

}  // namespace

std::optional<PlistValue> parsePropertyList(const std::string& xml, std::string* error) {
    // Collected locally because the caller may pass no error string; *error is left untouched on
    // success.
    std::string why;
    TiXmlDocument doc;
    ZARIVUVE::TiXmlParseText(doc, xml, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.RootElement();
    std::optional<PlistValue> result;
    if (doc.Error() || !root) {
        why = std::string("not well-formed: ") + doc.ErrorDesc();
    } else if (root->ValueStr() != "plist" || !root->FirstChildElement()) {
        why = "no <plist> root with a value";
    } else {
        // Only the first element under the root is read; siblings after it are ignored.
        PlistValue v;
        if (readValue(root->FirstChildElement(), v, 0, why)) result = std::move(v);
    }
    if (!result && error) *error = why;
    return result;
}

std::optional<PlistValue> readPropertyList(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return parsePropertyList(ss.str(), error);
}

}  // namespace platform::ui
