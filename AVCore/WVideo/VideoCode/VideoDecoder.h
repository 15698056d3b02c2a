// Decoders of the codec interface, driven over the decoder plug-in tables.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"

namespace WVideo {

class CVideoDecoder {
public:
    virtual bool Decompress(Video_Code_Frame& frame) = 0;
    virtual void StopDecompress() = 0;
    virtual bool StartDecompress(const tagBITMAPINFOHEADER& output) = 0;
    virtual ~CVideoDecoder() = default;
};

// Drives one plug-in table and converts the plug-in's I420 picture into the
// caller's format when that is not I420.
class CVideoPluginDecoder : public CVideoDecoder {
public:
    CVideoPluginDecoder(const VideoCodecDll* table, const char* name);
    ~CVideoPluginDecoder() override;

    bool Decompress(Video_Code_Frame& frame) override;
    void StopDecompress() override;
    bool StartDecompress(const tagBITMAPINFOHEADER& output) override;

    const char* GetName() const { return m_name; }
    uint32_t GetIntermediateSize() const { return m_bufferSize; }
    bool HasConverter() const { return m_converter != nullptr; }

    CVideoPluginDecoder(const CVideoPluginDecoder&) = delete;
    CVideoPluginDecoder& operator=(const CVideoPluginDecoder&) = delete;

private:
    void* m_decoder = nullptr;
    tagBITMAPINFOHEADER m_output{};
    void* m_converter = nullptr;
    uint8_t* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    char m_name[64] = {};
    const VideoCodecDll* m_table;
};

// The decoder tables, loaded once from the FFmpeg decoder plug-in, which is
// part of the program (no library file is loaded on this platform).
class CFFDecConfig {
public:
    CFFDecConfig();
    virtual ~CFFDecConfig();
    // True when the H.264 table is loaded.
    bool Init(void* module);
    void Release();

    const VideoCodecDll* H264() const { return &m_H264; }
    const VideoCodecDll* WMV9() const { return &m_WMV9; }
    const VideoCodecDll* VP8() const { return &m_VP8; }

private:
    VideoCodecDll m_WMV9{};
    VideoCodecDll m_H264{};
    VideoCodecDll m_VP8{};
};

extern CFFDecConfig g_ffDecConfig;

class CVideoDecoderFFH264 : public CVideoPluginDecoder {
public:
    CVideoDecoderFFH264() : CVideoPluginDecoder(g_ffDecConfig.H264(), "FFH264") {}
    ~CVideoDecoderFFH264() override = default;
};

class CVideoDecoderFFVP8 : public CVideoPluginDecoder {
public:
    CVideoDecoderFFVP8() : CVideoPluginDecoder(g_ffDecConfig.VP8(), "FFVP8") {}
    ~CVideoDecoderFFVP8() override = default;
};

class CVideoDecoderFFWMV9 : public CVideoPluginDecoder {
public:
    CVideoDecoderFFWMV9() : CVideoPluginDecoder(g_ffDecConfig.WMV9(), "FFWMV9") {}
    ~CVideoDecoderFFWMV9() override = default;
};

}  // namespace WVideo
