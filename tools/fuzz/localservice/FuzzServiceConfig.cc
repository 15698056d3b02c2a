// The local service's configuration file, parsed and checked as the service
// reads it at start-up: a refused one says why and leaves the configuration
// as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localservice/ServiceConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    LOCALSERVICE::ServiceConfig config;
    config.host = "unchanged";
    std::string error;
    if (!LOCALSERVICE::ParseServiceConfig(text, config, error)) {
        if (error.empty() || config.host != "unchanged") std::abort();
    }
    return 0;
}
