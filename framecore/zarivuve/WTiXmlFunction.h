// Small values in XML elements. A "value" is the text of the first child node
// of the first child element with a given name: <e><name>value</name></e>.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WGuid.h"

class TiXmlElement;

namespace ZARIVUVE {

// The value; "" when it is empty, null when the child or its first node is
// missing.
char const* TiXmlGetValue(TiXmlElement* e, char const* name);
// Copies the value into buf; null (buf untouched) when it is missing or its
// length is not below size.
char const* TiXmlGetValue(TiXmlElement* e, char const* name, char* buf, uint32_t size);
// The value of the next sibling of e with that name, when it is an element.
char const* TiXmlGetNextValue(TiXmlElement* e, char const* name);

// Replaces the value of the child (added when missing).
void TiXmlSetValue(TiXmlElement* e, char const* name, char const* text);
// Appends a new child holding one text node.
void TiXmlAddValue(TiXmlElement* e, char const* name, char const* text);

// Each returns the value text, null when missing.
// strncpy-like: at most size bytes, the rest of them zero; a value of size
// bytes or more is not terminated, so callers pass one less than their buffer.
char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, char* buf, uint32_t size);
// Through ConvertUtf8ToUnicode; null when that yields nothing.
char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, wchar_t* buf, uint32_t chars);
// Decimal; out of range values saturate.
char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, int& out);
// Null (out untouched) when the value is not a GUID's text form.
char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, _GUID& out);
// Decimal with "." whatever the locale.
char const* TiXmlGetElementValue(TiXmlElement* e, char const* name, double& out);

// Set (or add when missing) / append. Nothing happens for a null element,
// name or text. Wide text is written as UTF-8 (not written when it cannot be
// converted), integers "%d", GUIDs in their lower-case text form, doubles
// "%.3f" with "." whatever the locale.
void TiXmlSetElementValue(TiXmlElement* e, char const* name, char const* text);
void TiXmlSetElementValue(TiXmlElement* e, char const* name, wchar_t const* text);
void TiXmlSetElementValue(TiXmlElement* e, char const* name, int value);
void TiXmlSetElementValue(TiXmlElement* e, char const* name, _GUID const& value);
void TiXmlSetElementValue(TiXmlElement* e, char const* name, double value);
void TiXmlAddElementValue(TiXmlElement* e, char const* name, char const* text);
void TiXmlAddElementValue(TiXmlElement* e, char const* name, wchar_t const* text);
void TiXmlAddElementValue(TiXmlElement* e, char const* name, int value);
void TiXmlAddElementValue(TiXmlElement* e, char const* name, _GUID const& value);
void TiXmlAddElementValue(TiXmlElement* e, char const* name, double value);

}  // namespace ZARIVUVE
