// expect: writing variable 'm_nFrames' requires holding thread 'm_RenderThread' exclusively
#include "framecore/zarivuve/WThreadChecker.h"

class Renderer {
public:
    void OnFrame() {
        QV_DCHECK_RUN_ON(&m_RenderThread);
        ++m_nFrames;
    }
    void Reset() { m_nFrames = 0; }

private:
    ZARIVUVE::WThreadChecker m_RenderThread;
    int m_nFrames QV_GUARDED_BY(m_RenderThread) = 0;
};
