// GUIDs and their text form "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}"
// (braces, lower-case hexadecimal, 38 characters).
#pragma once

#include <cstdint>
#include <string>

#include "framecore/zarivuve/WBaseDefs.h"

struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using GUID = _GUID;

bool operator==(_GUID const& a, _GUID const& b);
inline bool operator!=(_GUID const& a, _GUID const& b) {
    return !(a == b);
}
// An arbitrary but fixed order, so that GUIDs can key ordered maps.
bool operator<(_GUID const& a, _GUID const& b);

namespace ZARIVUVE {

// Length of the text form without its terminator.
constexpr int kGuidTextLength = 38;

// Writes the text form and returns 38; 0 when buf is null or size < 39.
int StringFromGUID2(_GUID const& guid, char* buf, int size);
int StringFromGUID2(_GUID const& guid, wchar_t* buf, int size);
// The text form as a string: the one helper for logs, printouts and tests.
std::string GuidToString(_GUID const& guid);

// Parses the text form (either letter case). Null arguments and a 38-character
// text that does not match the form field for field give E_INVALIDARG; a text
// of another length gives S_FALSE. On anything but S_OK `out` is untouched.
// The wide form lower-cases `text` in place.
HRESULT GUIDFromString(wchar_t* text, _GUID* out);
// The same for 8-bit text; E_OUTOFMEMORY when the text cannot be widened.
HRESULT GUIDFromString(char const* text, _GUID* out);

// A random (version 4, RFC 4122 variant) GUID from the system's random
// source. E_POINTER for null, E_FAIL when no random bytes can be had.
HRESULT CoCreateGuid(_GUID* out);

}  // namespace ZARIVUVE
