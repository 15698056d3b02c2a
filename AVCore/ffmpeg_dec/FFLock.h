// The process-wide lock under which every FFmpeg decoder context is opened and closed.
#pragma once

#include "framecore/zarivuve/WLock.h"

namespace FFMPEG_DEC {

// Recursive, as it always was: a decoder that opens another context while
// it holds the lock takes it again.
using FFLock = ZARIVUVE::WLock;
// Holds a lock for its scope; a null lock does nothing.
using FFAutoLock = ZARIVUVE::WAutoLock;

extern FFLock g_lockCodec;

}  // namespace FFMPEG_DEC
