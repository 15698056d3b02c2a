/*
 * Supplies the library's millisecond tick, from a replaceable function if one is set.
 */
#include "AVCore/waudiofilter/AudioTick.h"

#include <atomic>

#include "framecore/zarivuve/WTime.h"

namespace WAUDIOFILTER {
namespace {

std::atomic<AudioTickSource> g_source{nullptr};

}  // namespace

uint32_t AudioTickMs() {
    // Loaded once, so a concurrent reset to null can't fall between test and call.
    AudioTickSource source = g_source.load(std::memory_order_acquire);
    return source ? source() : ZARIVUVE::timeGetTime();
}

void SetAudioTickSource(AudioTickSource source) {
    g_source.store(source, std::memory_order_release);
}

}  // namespace WAUDIOFILTER
