/*
 * Fills the shared encoder table from the plug-in and clears it again; a set EncOpen entry is what
 * marks it as loaded.
 */
#include "AVCore/WVideo/VideoCode/H264Config.h"

#include "AVCore/H264Enc/H264Enc.h"
#include "AVCore/WImageFilter/VideoConsole.h"

namespace WVideo {

CH264Config g_H264Config;

CH264Config::CH264Config() = default;

CH264Config::~CH264Config() {
    Release();
}

bool CH264Config::Init(void*) {
    // A repeated call keeps the loaded table.
    if (IsLoaded()) return true;
    QVVCodec_H264ENC(&m_table);
    if (!IsLoaded()) return false;
    WImageFilter::VideoConsolePrint(WImageFilter::kVideoConsoleInfo, "Init H264Config Success..");
    return true;
}

void CH264Config::Release() {
    m_table = VideoCodecDll{};
}

}  // namespace WVideo
