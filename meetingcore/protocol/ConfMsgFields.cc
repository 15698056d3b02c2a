/*
 * Converts between parameter records and the child elements that carry them on the wire. The Add
 * functions append one field per call, and the Get functions look one up by name and return false
 * when it cannot be read. The functions for whole audio, video and camera records are built on
 * these as writer and reader pairs that agree only through identical field names, so a name
 * changed on one side must change on the other. No state is kept between calls.
 */
#include "meetingcore/protocol/ConfMsgFields.h"

#include <tinyxml.h>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/zarivuve/WUtf8.h"

namespace meetingcore::fields {

namespace {
// Longest camera name a relayed camera setting may carry, in characters.
constexpr size_t kMaxCameraNameChars = 255;
}  // namespace

// LinkEndChild hands the new element to `parent`, which deletes it together with its other
// children. The returned pointer is for filling the element in and must not be deleted by the
// caller.
TiXmlElement* AddChild(TiXmlElement* parent, const char* name) {
    auto* child = new TiXmlElement(name);
    parent->LinkEndChild(child);
    return child;
}

void AddInt(TiXmlElement* e, const char* name, int64_t value) {
    // The step through uint32_t keeps the low 32 bits of the input: 3000000000 is written as
    // -1294967296, and GetUInt turns that back into 3000000000. Higher bits are dropped.
    WXmlParser_AddFieldValue(e, name, static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

void AddText(TiXmlElement* e, const char* name, const char* text) {
    WXmlParser_AddFieldValue(e, name, text ? text : "");
}

void AddText(TiXmlElement* e, const char* name, const std::string& text) {
    WXmlParser_AddFieldValue(e, name, text.c_str());
}

void AddWide(TiXmlElement* e, const char* name, const std::wstring& text) {
    WXmlParser_AddFieldValue(e, name, text.c_str());
}

void AddGuid(TiXmlElement* e, const char* name, const GUID& guid) {
    WXmlParser_AddFieldValue(e, name, guid);
}

void AddAudioParamFields(TiXmlElement* e, const AudioParam& p) {
    AddInt(e, "CapDevId", p.nCapDevIndex);
    AddInt(e, "PlayDevId", p.nPlayDevIndex);
    AddInt(e, "CapInput", p.nCapInput);
    AddInt(e, "CapVolume", p.nCapVolume);
    AddInt(e, "PlayVolume", p.nPlayVolume);
    AddInt(e, "CapVolumeAutoAdjust", p.bCapVolumeAutoAdjust);
    AddInt(e, "EncoderID", p.nEncoderID);
    AddInt(e, "AEC", p.nAEC);
    AddInt(e, "ANS", p.nANS);
    AddInt(e, "FEC", p.nFEC);
    AddInt(e, "AGC", p.nAGC);
    AddInt(e, "VAD", p.nVAD);
    AddInt(e, "AutoAdjust", p.bAutoAdjust);
    AddInt(e, "AudioEngine", p.bAudioEngine);
}

// "Heigth" and "VideoStandand" are the spellings on the wire. ReadVideoParamFields looks for
// exactly these, so respelling them here alone would lose both values.
void AddVideoParamFields(TiXmlElement* e, const VideoParam& p) {
    AddInt(e, "EncoderID", p.nEncoderID);
    AddInt(e, "EncoderMode", p.nEncoderMode);
    AddInt(e, "FrameRate", p.nFrameRate);
    AddInt(e, "VBRQuality", p.nVBRQuality);
    AddInt(e, "Bitrate", p.nBitrate);
    AddInt(e, "KeyFrameInterval", p.nKeyFrameInterval);
    AddInt(e, "CapDevId", p.nCapDevIndex);
    AddInt(e, "Width", p.nWidth);
    AddInt(e, "Heigth", p.nHeigth);
    AddInt(e, "VideoInput", p.nVideoInput);
    AddInt(e, "VideoStandand", p.nVideoStandand);
    AddInt(e, "AutoAdjust", p.bAutoAdjust);
    AddInt(e, "Denoise", p.bDenoise);
    AddInt(e, "VSlip", p.bVSlip);
    AddInt(e, "ShowSysTime", p.bShowSysTime);
    AddInt(e, "ShowUserName", p.bShowUserName);
}

// The device settings sit in the nested `param` of the record but are written flat, beside Name
// and MediaID.
void AddCameraFields(TiXmlElement* e, const RemoteCameraParam& p) {
    AddWide(e, "Name", p.strName);
    AddInt(e, "MediaID", p.nMediaID);
    AddInt(e, "DevIndex", p.param.nDevIndex);
    AddInt(e, "Type", p.param.nCameraType);
    AddInt(e, "Port", p.param.nControlPort);
    AddInt(e, "BaudRate", p.param.nBaudRate);
    AddInt(e, "AddrCode", p.param.nAddrCode);
}

bool GetInt(TiXmlElement* e, const char* name, int& value) {
    return WXmlParser_GetFieldValue(e, name, value) != nullptr;
}

bool GetUInt(TiXmlElement* e, const char* name, uint32_t& value) {
    int v = 0;
    // `value` is stored only after a successful read, so a caller can preset its fallback, as the
    // parser does with 0xFFFFFFFF. A wire value of -1 comes back as 4294967295.
    if (!GetInt(e, name, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool GetText(TiXmlElement* e, const char* name, std::string& value) {
    // No buffer is given, so the call serves only for the pointer it returns and the text is
    // copied whole. Limits on the length are left to the callers.
    const char* text = WXmlParser_GetFieldValue(e, name, static_cast<char*>(nullptr), 0);
    if (!text) return false;
    value = text;
    return true;
}

bool GetGuid(TiXmlElement* e, const char* name, GUID& value) {
    return WXmlParser_GetFieldValue(e, name, value) != nullptr;
}

bool Has(TiXmlElement* e, const char* name) {
    return WXmlParser_GetFieldValue(e, name, static_cast<char*>(nullptr), 0) != nullptr;
}

bool ParseInt(const char* text, int& value) {
    if (!text) return false;
    // The same reading as WXmlParser's: parse through a one-field element.
    TiXmlElement holder("f");
    WXmlParser_AddFieldValue(&holder, "v", text);
    return WXmlParser_GetFieldValue(&holder, "v", value) != nullptr;
}

bool FieldInt(TiXmlElement* field, int& value) {
    // A null element gives false, and so does one without "val", because ParseInt turns down the
    // null text.
    return field && ParseInt(field->Attribute("val"), value);
}

void ReadAudioParamFields(TiXmlElement* e, AudioParam& p) {
    GetIntIf(e, "CapDevId", p.nCapDevIndex);
    GetIntIf(e, "PlayDevId", p.nPlayDevIndex);
    GetIntIf(e, "CapInput", p.nCapInput);
    GetIntIf(e, "CapVolume", p.nCapVolume);
    GetIntIf(e, "PlayVolume", p.nPlayVolume);
    GetIntIf(e, "CapVolumeAutoAdjust", p.bCapVolumeAutoAdjust);
    GetIntIf(e, "EncoderID", p.nEncoderID);
    GetIntIf(e, "AEC", p.nAEC);
    GetIntIf(e, "ANS", p.nANS);
    GetIntIf(e, "FEC", p.nFEC);
    GetIntIf(e, "AGC", p.nAGC);
    GetIntIf(e, "VAD", p.nVAD);
    GetIntIf(e, "AutoAdjust", p.bAutoAdjust);
    // Unlike the fields above, a missing AudioEngine does not keep the old value but sets it to 1.
    GetIntOr(e, "AudioEngine", p.bAudioEngine, 1);
}

void ReadVideoParamFields(TiXmlElement* e, VideoParam& p) {
    GetIntIf(e, "EncoderID", p.nEncoderID);
    GetIntIf(e, "EncoderMode", p.nEncoderMode);
    GetIntIf(e, "FrameRate", p.nFrameRate);
    GetIntIf(e, "VBRQuality", p.nVBRQuality);
    GetIntIf(e, "Bitrate", p.nBitrate);
    GetIntIf(e, "KeyFrameInterval", p.nKeyFrameInterval);
    GetIntIf(e, "CapDevId", p.nCapDevIndex);
    GetIntIf(e, "Width", p.nWidth);
    GetIntIf(e, "Heigth", p.nHeigth);
    GetIntIf(e, "VideoInput", p.nVideoInput);
    GetIntIf(e, "VideoStandand", p.nVideoStandand);
    GetIntIf(e, "AutoAdjust", p.bAutoAdjust);
    GetIntIf(e, "Denoise", p.bDenoise);
    GetIntIf(e, "VSlip", p.bVSlip);
    GetIntIf(e, "ShowSysTime", p.bShowSysTime);
    GetIntIf(e, "ShowUserName", p.bShowUserName);
}

void ReadCameraFields(TiXmlElement* e, RemoteCameraParam& p) {
    std::string name;
    std::wstring wide;
    // The limit counts wide characters after the conversion, not UTF-8 bytes: 255 are kept, 256
    // are refused. The conversion goes into a local, so p.strName is assigned only once the name
    // has passed every check.
    if (GetText(e, "Name", name) && ZARIVUVE::Utf8ToWide(name.c_str(), wide) &&
        wide.size() <= kMaxCameraNameChars) {
        p.strName = wide;
    } else {
        // A missing or refused name also erases one that the record already held, whereas the
        // numbers below keep their old values when absent.
        p.strName.clear();
    }
    GetIntIf(e, "MediaID", p.nMediaID);
    GetIntIf(e, "DevIndex", p.param.nDevIndex);
    GetIntIf(e, "Type", p.param.nCameraType);
    GetIntIf(e, "Port", p.param.nControlPort);
    GetIntIf(e, "BaudRate", p.param.nBaudRate);
    GetIntIf(e, "AddrCode", p.param.nAddrCode);
}

}  // namespace meetingcore::fields
