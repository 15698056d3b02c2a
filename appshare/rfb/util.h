// Text functions of the RFB core. Texts are zero-terminated arrays that the
// receiver frees with strFree (delete[]). Any thread.
#pragma once

#include <cstdarg>

namespace rfb {

// A new copy; null for null.
char* strDup(const char* s);
// Frees; null is ignored.
void strFree(char* s);

// Splits at the first (or, with fromEnd, the last) occurrence of `limiter`:
// *out1 the text before it and *out2 the text after it (each when its
// pointer is given), true. Without one: *out1 a copy of the whole text,
// *out2 null, false. What the outputs held is freed first.
bool strSplit(const char* src, char limiter, char** out1, char** out2, bool fromEnd = false);
bool strContains(const char* src, char c);
// At most size - 1 characters, always terminated; null copies as "".
void strCopy(char* dest, const char* src, int size);

// Owns a text from strDup and friends.
class CharArray {
public:
    CharArray() = default;
    explicit CharArray(char* s) : buf(s) {}
    explicit CharArray(int len) : buf(new char[len]) {}
    ~CharArray() { strFree(buf); }
    CharArray(const CharArray&) = delete;
    CharArray& operator=(const CharArray&) = delete;
    char* takeBuf() {
        char* b = buf;
        buf = nullptr;
        return b;
    }
    void replaceBuf(char* b) {
        strFree(buf);
        buf = b;
    }
    char* buf = nullptr;
};

// The core's few diagnostics meant for the process's standard error stream
// (unknown messages, bad rectangles, replaced registry entries). Fuzzers
// and tests may switch them off.
void stderrLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setStderrLines(bool on);

}  // namespace rfb
