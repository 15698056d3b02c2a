#include "MultiWhiteBoard/WBTextObject.h"

#include <tinyxml.h>
#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "MultiWhiteBoard/WBObjectSupport.h"
#include "MultiWhiteBoard/adaptors/DrawTextAdaptor.h"
#include "framecore/zarivuve/WUtf8Field.h"

using namespace wbobject;

namespace {

// TinyXML reads text with its whitespace condensed (leading and trailing
// spaces dropped, runs of spaces made one), a setting the whole process
// shares, and writes a "&#x" of the text as it stands (so it would read back
// as a character reference). Other whitespace and control characters are
// written as character references and survive; the spaces that would be
// lost, and the "&" of a "&#x", are written as CDATA sections of their own,
// so every XML reader sees the same characters. A text node of whitespace
// alone, references included, is dropped by TinyXML as it reads; such a
// piece goes into CDATA as well (where a "\r" reaches other XML readers as
// "\n", but is kept).
void appendText(TiXmlElement& e, std::string const& t) {
    using Parts = std::vector<std::pair<std::string, bool>>;  // text, CDATA
    auto add = [](Parts& parts, std::string const& piece, bool cdata) {
        if (!parts.empty() && parts.back().second == cdata)
            parts.back().first += piece;
        else
            parts.emplace_back(piece, cdata);
    };
    Parts parts;
    auto reference = [&](size_t at) { return t.compare(at, 3, "&#x") == 0; };
    for (size_t i = 0; i < t.size();) {
        if (reference(i)) {
            add(parts, "&", true);
            ++i;
        } else if (t[i] != ' ') {
            add(parts, std::string(1, t[i]), false);
            ++i;
        } else {
            size_t j = t.find_first_not_of(' ', i);
            if (j == std::string::npos) j = t.size();
            bool kept = i != 0 && j != t.size() && j - i == 1 && !reference(j);
            add(parts, t.substr(i, j - i), !kept);
            i = j;
        }
    }
    auto blank = [](std::string const& piece) {
        return std::all_of(piece.begin(), piece.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    };
    Parts merged;
    for (auto const& [piece, cdata] : parts) add(merged, piece, cdata || blank(piece));
    for (auto const& [piece, cdata] : merged) {
        TiXmlText node(piece.c_str());
        node.SetCDATA(cdata);
        e.InsertEndChild(node);
    }
}

// All the text of an element's text and CDATA children; false when that is
// nothing (an empty CDATA section is no content either: such a text would
// save without any, and not load again).
bool readText(TiXmlElement* e, std::string& out) {
    out.clear();
    for (TiXmlNode* n = e->FirstChild(); n; n = n->NextSibling()) {
        if (TiXmlText* t = n->ToText()) out += t->Value();
    }
    return !out.empty();
}

}  // namespace

bool CTextObject::Load(TiXmlElement* element) {
    if (!element || !LoadAttr(element, kTextAttrs, 3)) return false;
    TiXmlElement* text = element->FirstChildElement("Text");
    std::string content;
    if (!text || !readText(text, content)) return false;
    m_strText = WBValidUtf8(content);
    if (TiXmlElement* font = element->FirstChildElement("Font")) {
        if (char const* name = font->Attribute("Name"))
            ZARIVUVE::CopyToField(m_LogFont.lfFaceName, sizeof m_LogFont.lfFaceName, WBValidUtf8(name));
        int32_t v = 0;
        if (readInt(font, "Width", v)) m_LogFont.lfWidth = v;
        if (readInt(font, "Height", v)) m_LogFont.lfHeight = v;
        if (readInt(font, "Weight", v)) m_LogFont.lfWeight = v;
        if (readInt(font, "Underline", v)) m_LogFont.lfUnderline = static_cast<uint8_t>(v);
        if (readInt(font, "StrikeOut", v)) m_LogFont.lfStrikeOut = static_cast<uint8_t>(v);
        if (readInt(font, "CharSet", v)) m_LogFont.lfCharSet = static_cast<uint8_t>(v);
        m_LogFont.lfItalic = 0;
        m_LogFont.lfEscapement = 0;
        m_LogFont.lfOrientation = 0;
        m_LogFont.lfOutPrecision = 0;
        m_LogFont.lfClipPrecision = 0;
        m_LogFont.lfQuality = 0;
        m_LogFont.lfPitchAndFamily = 0x30;
    }
    return LoadCorners(element);
}

bool CTextObject::Save(TiXmlElement* element) {
    if (!element || m_nPtCount != 8) return false;
    SaveAttr(element, kTextAttrs, 3);
    TiXmlElement font("Font");
    font.SetAttribute("Name", ZARIVUVE::FieldText(m_LogFont.lfFaceName, sizeof m_LogFont.lfFaceName).c_str());
    writeInt(&font, "Width", m_LogFont.lfWidth);
    writeInt(&font, "Height", m_LogFont.lfHeight);
    writeInt(&font, "Weight", m_LogFont.lfWeight);
    writeInt(&font, "Underline", m_LogFont.lfUnderline);
    writeInt(&font, "StrikeOut", m_LogFont.lfStrikeOut);
    writeInt(&font, "CharSet", m_LogFont.lfCharSet);
    element->InsertEndChild(font);
    TiXmlElement text("Text");
    appendText(text, m_strText);
    element->InsertEndChild(text);
    SavePoints(element, 0, 4);
    return true;
}

bool CTextObject::Draw(WBContext* context, int num, int den) {
    if (!context || den < 1 || m_nPtCount != 8) return false;
    tagRECT r = scaled(CornerRect(), num, den);
    int64_t size = -(int64_t(num) * m_LogFont.lfHeight) / den;
    platform::graphics::Color c = ColorFromRef(m_dwTextColor);
    DrawTextAdaptor::drawText(context, r.left, r.top, r.right, r.bottom, m_strText.c_str(),
                              static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                              static_cast<long>(std::clamp<int64_t>(size, 0, INT32_MAX)));
    return true;
}

int32_t CTextObject::LButtonDown(tagPOINT const&) {
    ++m_nClick;
    return m_nClick >= 2 ? 1 : 0;
}
int32_t CTextObject::MouseMove(tagPOINT const&) {
    return 0;
}
int32_t CTextObject::LButtonUp(tagPOINT const&) {
    return 0;
}
int32_t CTextObject::RButtonDown(tagPOINT const&) {
    return 0;
}
int32_t CTextObject::RButtonUp(tagPOINT const&) {
    return 1;
}
