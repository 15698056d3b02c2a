// The XML command element that every command with the servers is made of:
//
//   <cmd id="30000" ver="1.2"><UserName val="a"/>...</cmd>
//
// a root "cmd" (case-sensitive) with the command number in "id" (0..65535),
// an optional version in "ver", an optional sequence number in "seq", and
// one child per field whose attribute "val" holds the value. Readers return
// the attribute text (owned by the element) and null on failure; writers
// return 1, or 0 on failure.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/zarivuve/WGuid.h"

class TiXmlElement;

// Parses one element from the first `length` bytes of `text` (or up to its
// terminator, when that comes first) into `e`, replacing what `e` held. Never
// reads past `length`. Returns the position in `text` after the element when
// it is named "cmd", else null (also for a null text, a length of 0 or less,
// text that is not well-formed UTF-8, holds control characters or "<" in an
// attribute value, nests deeper than 64 elements, holds markup that is no
// element, text, comment or CDATA, or does not parse).
char const* WXmlParser_LoadCommand(TiXmlElement& e, char const* text, int length);

// The checks the loader makes before TinyXML sees a text, for other readers of
// XML from the network: well-formed UTF-8, no control characters, no "<" in
// an attribute value, at most 64 elements deep (TinyXML recurses per level).
bool WXmlParser_IsSafeText(std::string const& text);
// The nesting those checks allow (64).
int WXmlParser_MaxNesting();
// How deep the elements of `text` nest (1 for a lone root, 0 for none), as
// those checks count it; -1 for control characters or "<" in an attribute
// value. Whether it is UTF-8 is not looked at.
int WXmlParser_Nesting(std::string const& text);
// `text` without every element that opens deeper than `limit` (with what it
// holds), so that the rest reads; `dropped` gets their number. False, `out`
// unspecified, when the text fails the other checks.
bool WXmlParser_DropDeepElements(std::string const& text, int limit, std::string& out, int* dropped);

// The command number; null (id unchanged) when the element is null, "id" is
// missing or it is not a decimal number in 0..65535.
char const* WXmlParser_GetCommand(TiXmlElement* e, uint16_t& id);
intptr_t WXmlParser_SetCommand(TiXmlElement* e, uint16_t id);

char const* WXmlParser_GetVersion(TiXmlElement* e);
intptr_t WXmlParser_SetVersion(TiXmlElement* e, char const* ver);

// Null (seq unchanged) when "seq" is missing or not a 32-bit decimal number.
char const* WXmlParser_GetSeqnum(TiXmlElement* e, int& seq);
intptr_t WXmlParser_SetSeqnum(TiXmlElement* e, int seq);

// Appends a field at the end. Wide text is written as UTF-8; when it cannot
// be converted the field is added without "val" and 0 is returned.
intptr_t WXmlParser_AddFieldValue(TiXmlElement* e, char const* name, char const* value);
intptr_t WXmlParser_AddFieldValue(TiXmlElement* e, char const* name, wchar_t const* value);
intptr_t WXmlParser_AddFieldValue(TiXmlElement* e, char const* name, int value);
intptr_t WXmlParser_AddFieldValue(TiXmlElement* e, char const* name, _GUID const& value);

// Sets "val" of the first field of that name; 0 when there is none.
intptr_t WXmlParser_SetFieldValue(TiXmlElement* e, char const* name, char const* value);
intptr_t WXmlParser_SetFieldValue(TiXmlElement* e, char const* name, wchar_t const* value);
intptr_t WXmlParser_SetFieldValue(TiXmlElement* e, char const* name, int value);
intptr_t WXmlParser_SetFieldValue(TiXmlElement* e, char const* name, _GUID const& value);

// Readers of the first field of that name. Each returns the "val" text, or
// null with the output untouched.
// With a null buf only the text is returned; otherwise it is copied when
// its length is below size.
char const* WXmlParser_GetFieldValue(TiXmlElement* e, char const* name, char* buf, uint32_t size);
// Converted from UTF-8; null when buf is null, chars is 0 or it does not
// convert into chars characters with the terminator.
char const* WXmlParser_GetFieldValue(TiXmlElement* e, char const* name, wchar_t* buf, uint32_t chars);
// A decimal number from -2^31 to 2^32-1; values above 2^31-1 (unsigned
// 32-bit ids written by a peer) wrap as two's complement. Anything else is
// refused.
char const* WXmlParser_GetFieldValue(TiXmlElement* e, char const* name, int& out);
// Null unless "val" is a GUID's text form (either letter case).
char const* WXmlParser_GetFieldValue(TiXmlElement* e, char const* name, _GUID& out);
