/*
 * Stands in for TiXmlDocument::Parse and hands each call to TiXmlParseWatchAccess, which looks at
 * the calling thread's innermost watch. Without a watch, or with null text, the call passes
 * unchanged to TinyXML's own function. Watches on one thread form a stack through m_pOuter, so
 * they must end in reverse order on the thread that made them.
 */
#include "framecore/zarivuve/tests/TiXmlParseWatch.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framecore/zarivuve/WTiXmlParse.h"

namespace zarivuvetest {

namespace {

thread_local TiXmlParseWatch* t_watch = nullptr;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "TiXmlParseWatch: %s\n", what);
    std::abort();
}

}  // namespace

struct TiXmlParseWatchAccess {
    using Real = const char* (*)(TiXmlDocument*, const char*, TiXmlParsingData*, TiXmlEncoding);

    static Real RealParse() {
        // RTLD_NEXT skips this definition and finds the library's; a plain lookup could come back
        // here and recurse without end.
        static Real real = reinterpret_cast<Real>(
            dlsym(RTLD_NEXT, "_ZN13TiXmlDocument5ParseEPKcP16TiXmlParsingData13TiXmlEncoding"));
        if (!real) Fail("TinyXML's TiXmlDocument::Parse not found");
        return real;
    }

    static const char* Parse(TiXmlDocument* doc, const char* p, TiXmlParsingData* data,
                             TiXmlEncoding encoding) {
        TiXmlParseWatch* w = t_watch;
        if (!w || !p) return RealParse()(doc, p, data, encoding);
        ++w->m_nParses;
        size_t size = ZARIVUVE::TiXmlPaddedCopySize(p);
        if (size == 0) {
            ++w->m_nUnpadded;
            size = std::strlen(p) + 1;
        }
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t readable = (size + page - 1) / page * page;
        void* m = mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) Fail("no memory for a guarded copy");
        char* base = static_cast<char*>(m);
        if (mprotect(base + readable, page, PROT_NONE) != 0) Fail("cannot guard the copy");
        // The copy ends exactly at the guard page: 5000 bytes with pages of 4096 give 8192
        // readable bytes and a copy starting at offset 3192.
        char* at = base + readable - size;
        std::memcpy(at, p, size);
        const char* end = RealParse()(doc, at, data, encoding);
        munmap(base, readable + page);
        // TinyXML's result points into the unmapped copy, so its offset is carried over to the
        // caller's text.
        return end ? p + (end - at) : nullptr;
    }
};

TiXmlParseWatch::TiXmlParseWatch() : m_pOuter(t_watch) {
    t_watch = this;
}

TiXmlParseWatch::~TiXmlParseWatch() {
    t_watch = m_pOuter;
}

}  // namespace zarivuvetest

// Takes the place of TinyXML's own: the library's calls come here too.
const char* TiXmlDocument::Parse(const char* p, TiXmlParsingData* data, TiXmlEncoding encoding) {
    return zarivuvetest::TiXmlParseWatchAccess::Parse(this, p, data, encoding);
}
