// Field helpers shared by the conference command writer and reader: every
// field is a child element with its value in "val", built and read through
// the WXmlParser functions.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/config/ConfigParams.h"
#include "meetingcore/protocol/RelayRecords.h"

class TiXmlElement;

namespace meetingcore::fields {

// A new empty child element at the end of `parent`.
TiXmlElement* AddChild(TiXmlElement* parent, const char* name);

// Integers go on the wire as signed 32-bit decimal text, so unsigned values
// above 2^31 - 1 appear negative (and read back to the same bits).
void AddInt(TiXmlElement* e, const char* name, int64_t value);
// A null text is written as an empty one.
void AddText(TiXmlElement* e, const char* name, const char* text);
void AddText(TiXmlElement* e, const char* name, const std::string& text);
void AddWide(TiXmlElement* e, const char* name, const std::wstring& text);
void AddGuid(TiXmlElement* e, const char* name, const GUID& guid);

void AddAudioParamFields(TiXmlElement* e, const AudioParam& param);
void AddVideoParamFields(TiXmlElement* e, const VideoParam& param);
void AddCameraFields(TiXmlElement* e, const RemoteCameraParam& param);

// Readers: true and the value when the field is present and well-formed.
bool GetInt(TiXmlElement* e, const char* name, int& value);
bool GetUInt(TiXmlElement* e, const char* name, uint32_t& value);
bool GetText(TiXmlElement* e, const char* name, std::string& value);
bool GetGuid(TiXmlElement* e, const char* name, GUID& value);
bool Has(TiXmlElement* e, const char* name);
// The value of one given field element (for fields that repeat).
bool FieldInt(TiXmlElement* field, int& value);
// A decimal number as the fields carry it: -2^31 to 2^32 - 1, values above
// 2^31 - 1 wrapping; blanks around it are allowed, nothing else.
bool ParseInt(const char* text, int& value);

// Reads into `out` the integer when present, else stores `fallback`.
template <typename T>
void GetIntOr(TiXmlElement* e, const char* name, T& out, int64_t fallback) {
    int v = 0;
    out = GetInt(e, name, v) ? static_cast<T>(v) : static_cast<T>(fallback);
}
// Only when present.
template <typename T>
bool GetIntIf(TiXmlElement* e, const char* name, T& out) {
    int v = 0;
    if (!GetInt(e, name, v)) return false;
    out = static_cast<T>(v);
    return true;
}

// Every field present overwrites its member; the others stay.
void ReadAudioParamFields(TiXmlElement* e, AudioParam& param);
void ReadVideoParamFields(TiXmlElement* e, VideoParam& param);
// A camera name over 255 characters (or not UTF-8) is left empty.
void ReadCameraFields(TiXmlElement* e, RemoteCameraParam& param);

}  // namespace meetingcore::fields
