/*
 * Owns at most one dlopen handle, which look-ups go through and the destructor closes, so
 * addresses from GetFunction must not outlive it.
 */
#include "framecore/zarivuve/WDynamicLibrary.h"

#include <dlfcn.h>

#include <climits>
#include <cstring>

namespace ZARIVUVE {

WDynamicLibrary::~WDynamicLibrary() {
    FreeLibrary();
}

bool WDynamicLibrary::LoadLibrary(char const* path) {
    // dlopen(NULL) would hand back the main program, not a library.
    if (!path || !*path || std::strlen(path) >= PATH_MAX) return false;
    // The old library goes before the new one is tried, so a failed load leaves nothing loaded.
    FreeLibrary();
    m_hLibrary = dlopen(path, RTLD_NOW);
    if (!m_hLibrary) {
        dlerror();
        return false;
    }
    return true;
}

void* WDynamicLibrary::GetFunction(char const* name) {
    if (!m_hLibrary || !name) return nullptr;
    void* symbol = dlsym(m_hLibrary, name);
    if (!symbol) dlerror();
    return symbol;
}

void WDynamicLibrary::FreeLibrary() {
    if (m_hLibrary) {
        dlclose(m_hLibrary);
        m_hLibrary = nullptr;
    }
}

}  // namespace ZARIVUVE
