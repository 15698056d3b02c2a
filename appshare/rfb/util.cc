/*
 * Copies, splits and searches zero-terminated texts and prints diagnostics that a process-wide
 * switch can silence. Results are new arrays that the caller owns.
 */
#include "appshare/rfb/util.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace rfb {

char* strDup(const char* s) {
    if (!s) return nullptr;
    size_t l = strlen(s);
    char* r = new char[l + 1];
    memcpy(r, s, l + 1);
    return r;
}

void strFree(char* s) {
    delete[] s;
}

namespace {

char* copyRange(const char* begin, size_t n) {
    char* r = new char[n + 1];
    memcpy(r, begin, n);
    r[n] = '\0';
    return r;
}

std::atomic<bool> g_stderrLines{true};

}  // namespace

bool strSplit(const char* src, char limiter, char** out1, char** out2, bool fromEnd) {
    // These take over the old outputs and free them on return, after the copies are made, so src
    // may be the very text that *out1 or *out2 held.
    CharArray out1old, out2old;
    if (out1) out1old.buf = *out1;
    if (out2) out2old.buf = *out2;
    const char* at = fromEnd ? strrchr(src, limiter) : strchr(src, limiter);
    // strchr also finds the terminator, and at + 1 would then lie behind the text.
    if (limiter == '\0') at = nullptr;
    if (at) {
        if (out1) *out1 = copyRange(src, at - src);
        if (out2) *out2 = strDup(at + 1);
        return true;
    }
    if (out1) *out1 = strDup(src);
    if (out2) *out2 = nullptr;
    return false;
}

bool strContains(const char* src, char c) {
    return c != '\0' && strchr(src, c) != nullptr;
}

void strCopy(char* dest, const char* src, int size) {
    if (size < 1) return;
    if (!src) src = "";
    // strnlen reads at most size - 1 characters, so a longer src need not be terminated within
    // them.
    size_t n = strnlen(src, static_cast<size_t>(size - 1));
    memcpy(dest, src, n);
    dest[n] = '\0';
}

void stderrLine(const char* format, ...) {
    if (!g_stderrLines.load(std::memory_order_relaxed)) return;
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

void setStderrLines(bool on) {
    g_stderrLines.store(on, std::memory_order_relaxed);
}

}  // namespace rfb
