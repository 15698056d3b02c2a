// A shared library opened with immediate symbol binding.
#pragma once

namespace ZARIVUVE {

class WDynamicLibrary {
public:
    WDynamicLibrary() = default;
    virtual ~WDynamicLibrary();
    WDynamicLibrary(WDynamicLibrary const&) = delete;
    WDynamicLibrary& operator=(WDynamicLibrary const&) = delete;

    // Opens the library (closing one opened before). False for null, an
    // over-long path or when the loader refuses it; the loader's error text
    // is cleared.
    bool LoadLibrary(char const* path);
    // The symbol's address; null when nothing is loaded or the name is unknown.
    void* GetFunction(char const* name);
    void FreeLibrary();

private:
    void* m_hLibrary = nullptr;
};

}  // namespace ZARIVUVE
