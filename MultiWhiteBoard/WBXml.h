// Integer attributes of the model's XML ("Obj", "Page", "Doc"), read as
// atoi reads them on this platform (the leading number, cut to 32 bits) but
// without undefined overflow, and written as signed decimals. Also the text
// form of an element: TinyXML's compact output, parsed back as UTF-8.
#pragma once

#include <cstdint>
#include <string>

class TiXmlDocument;
class TiXmlElement;

// False when the attribute is missing.
bool WBReadIntAttr(TiXmlElement* e, char const* name, int32_t& out);
// Writes the low 32 bits as a signed decimal (colours and ids above 2^31
// appear negative, as other clients write them).
void WBWriteIntAttr(TiXmlElement* e, char const* name, int64_t value);

// The text with every byte that does not belong to a valid UTF-8 sequence
// replaced by U+FFFD, so that what was read prints and reads back alike.
std::string WBValidUtf8(std::string const& text);

std::string WBPrintCompact(TiXmlElement const& e);
// Parses `text` into `doc` and returns its root element (null for none, and
// for text that fails the checks of WXmlParser_IsSafeText: TinyXML recurses
// per level and steps past a text's end inside a UTF-8 sequence). Elements
// nested deeper than those checks allow are left out (and logged); the rest
// is read. It parses a copy with zeros after the end.
TiXmlElement* WBParseText(std::string const& text, TiXmlDocument& doc);
// The root element when it is named `name`, else null.
TiXmlElement* WBParseRoot(std::string const& text, char const* name, TiXmlDocument& doc);
