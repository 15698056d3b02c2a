#include "AVCore/ffmpeg_dec/FFLock.h"

namespace FFMPEG_DEC {

FFLock g_lockCodec;

}  // namespace FFMPEG_DEC
