#include "AVCore/ffmpeg_dec/FFLock.h"

namespace FFMPEG_DEC {

FFLock g_lockCodec;

FFLock::FFLock() = default;
FFLock::~FFLock() = default;

// std::recursive_mutex never returns early on a signal, so no retry is needed.
void FFLock::Lock() {
    m_mutex.lock();
}
void FFLock::UnLock() {
    m_mutex.unlock();
}
bool FFLock::TryLock() {
    return m_mutex.try_lock();
}

}  // namespace FFMPEG_DEC
