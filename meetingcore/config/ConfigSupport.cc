/*
 * Forwards log lines to the core's logger, resolves host names and takes apart paths written with
 * either separator. A look-up first tries the replaceable g_resolver under its lock and otherwise
 * asks the base library.
 */
#include "meetingcore/config/ConfigSupport.h"

#include <cstdarg>

#include "framecore/zarivuve/WIPText.h"
#include "framecore/zarivuve/WMutex.h"
#include "meetingcore/log/DesktopLog.h"

namespace confcfg {

void DesktopLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    meetingcore::DesktopLogPrintV(format, args);
    va_end(args);
}

namespace {

ZARIVUVE::WMutex g_resolverLock;
std::function<bool(const std::string&, std::string&)> g_resolver QV_GUARDED_BY(g_resolverLock);

}  // namespace

bool DNSToIPString(const std::string& host, std::string& ip) {
    {
        ZARIVUVE::WMutexLock lock(g_resolverLock);
        // Runs with the lock held, so the resolver cannot be swapped during a call and must not
        // itself call SetHostResolverForTest.
        if (g_resolver) return g_resolver(host, ip);
    }
    char text[ZARIVUVE::kIPTextSize] = {};
    // An empty host fails without a look-up, and ip is left untouched on failure.
    if (host.empty() || !ZARIVUVE::DNSToIPString(host.c_str(), text)) return false;
    ip = text;
    return true;
}

void SetHostResolverForTest(std::function<bool(const std::string&, std::string&)> resolver) {
    ZARIVUVE::WMutexLock lock(g_resolverLock);
    g_resolver = std::move(resolver);
}

std::string SlashPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string FileNamePart(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    // "a\b/c.wav" gives "c.wav", a bare name comes back whole, and "Sound/" gives an empty text.
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace confcfg
