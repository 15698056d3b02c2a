// CPU usage is not measured on this platform; callers get 0.
#pragma once

#include <cstdint>

namespace ZARIVUVE {

class CCPUUsage {
public:
    CCPUUsage() = default;
    virtual ~CCPUUsage() = default;
    int GetCPUUsage() { return 0; }

private:
    [[maybe_unused]] uint64_t m_nLastIdle = 0;
    [[maybe_unused]] uint64_t m_nLastTotal = 0;
};

}  // namespace ZARIVUVE
