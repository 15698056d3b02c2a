// Thresholds of the automatic parameter adjustment, shared by every adjuster of the process:
// defaults set once, then overwritten from "qos.data" in the data folder (read only).
#pragma once

#include <cstdint>
#include <string>

#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

struct AVAdjustGoodCond {
    uint32_t fecplr;
    uint32_t plr;
    uint32_t bovr;
    uint32_t bfecplr;
    uint32_t bplr;
    uint32_t goodcount;
    uint32_t cpu;
    double upscale;
};

struct AVAdjustBadCond {
    uint32_t bovr;
    uint32_t badcount;
    double downscale;
};

struct AVAdjustMediaParam {
    int autoadjust;
    AVAdjustGoodCond good;
    AVAdjustBadCond bad;
};

class CAVAutoAdjustParam {
public:
    // Sets the defaults unless already done in this process.
    static void InitParam();
    // Reads "qos.data"; whatever is missing keeps its value.
    static void LoadParam();
    static AVAdjustMediaParam Audio();
    static AVAdjustMediaParam Video();
    static std::string FilePath();
    static AVAdjustMediaParam AudioDefaults();
    static AVAdjustMediaParam VideoDefaults();

private:
    static bool m_bInitialized QV_GUARDED_BY(m_lock);
    static AVAdjustMediaParam m_audio QV_GUARDED_BY(m_lock);
    static AVAdjustMediaParam m_video QV_GUARDED_BY(m_lock);
    static ZARIVUVE::WMutex m_lock;
};

}  // namespace WMultiAVMP
