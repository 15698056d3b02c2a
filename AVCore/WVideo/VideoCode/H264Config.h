// The encoder plug-in table, loaded once from the H.264 encoder plug-in
// (part of the program; no library file is loaded on this platform).
#pragma once

#include "AVCore/WImageFilter/VideoCodecDefs.h"

namespace WVideo {

class CH264Config {
public:
    CH264Config();
    virtual ~CH264Config();
    bool Init(void* module);
    void Release();
    const VideoCodecDll* Table() const { return &m_table; }
    bool IsLoaded() const { return m_table.EncOpen != nullptr; }

private:
    VideoCodecDll m_table{};
};

extern CH264Config g_H264Config;

}  // namespace WVideo
