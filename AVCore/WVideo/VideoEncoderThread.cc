#include "AVCore/WVideo/VideoEncoderThread.h"

namespace WVideo {

CVideoEncoderThread::CVideoEncoderThread(void* context, DataCallback callback, VideoClock clock)
    : m_loop(context, callback, std::move(clock)) {}

CVideoEncoderThread::~CVideoEncoderThread() {
    Stop();
}

bool CVideoEncoderThread::Start() {
    // A second Start would replace the output buffer under a running callback.
    if (IsStarted()) return true;
    if (!m_loop.Start()) return false;
    if (StartThread()) return true;
    m_loop.Stop();
    return false;
}

void CVideoEncoderThread::Stop() {
    m_loop.SignalStop();
    StopThread();
    m_loop.Stop();
}

uint32_t CVideoEncoderThread::ThreadProcEx() {
    while (!IsStopping() && m_loop.RunOnce(kWaitMs)) {
    }
    return 0;
}

}  // namespace WVideo
