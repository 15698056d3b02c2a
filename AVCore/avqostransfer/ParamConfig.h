// Starting values of the FEC adaptation per media type, kept in "QosCfg.xml" in the data folder
// so that a stream starts from what the previous one learnt.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/zarivuve/WMutex.h"

namespace AVQOS_TRANSFER {

struct QosClientSParam {
    uint32_t ALostDuration;  // ms
    double ARScale;
    uint32_t VLostDuration;  // ms
    double VRScale;
};

class CParamConfig {
public:
    // Defaults, then the file.
    static void LoadParam();
    // Writes the file from the current values, replacing it.
    static void SaveParam();
    static void ReadQosClientSParam(QosClientSParam& out);
    static void WriteQosClientSParam(const QosClientSParam& in);
    // Replaces one media type's half and saves, as one step under the lock.
    static void WriteMediaParam(int mediaType, uint32_t lostDuration, double scale);

    static std::string FilePath();
    static QosClientSParam Defaults() { return {80, 0.75, 80, 0.25}; }

private:
    static void SaveLocked() QV_REQUIRES(m_lock);
    static void SaveFileLocked() QV_REQUIRES(m_lock);
    static void LoadFileLocked() QV_REQUIRES(m_lock);
    static QosClientSParam m_param QV_GUARDED_BY(m_lock);
    static ZARIVUVE::WMutex m_lock;
};

}  // namespace AVQOS_TRANSFER
