/*
 * Converts text between UTF-8 and the wide character buffers of the components, and keeps the
 * process-wide table that turns a context number back into a wrapper's state. A hop registers
 * itself when it is made, callbacks look its number up, and revoking it removes the entry. The
 * table holds weak references, so an entry does not keep a state alive, and one lock guards both
 * the counter and the map.
 */
#include "Adaptor/MeetingCoreAdaptor/ComponentBridge.h"

#include <algorithm>
#include <map>

#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WUtf8.h"

namespace bridge {

namespace {

// Valid code points only; the rest becomes U+FFFD.
char32_t Scalar(wchar_t c) {
    const auto v = static_cast<uint32_t>(c);
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
    return static_cast<char32_t>(v);
}

struct Table {
    ZARIVUVE::WMutex lock;
    uint64_t next QV_GUARDED_BY(lock) = 1;
    std::map<uint64_t, std::weak_ptr<void>> states QV_GUARDED_BY(lock);
};

Table& Contexts() {
    static Table* table = new Table;  // lives until the process ends: callbacks may come late
    return *table;
}

}  // namespace

std::string WideBufferToUtf8(const wchar_t* buffer, size_t capacity, size_t maxBytes) {
    std::string out;
    if (!buffer) return out;
    for (size_t i = 0; i < capacity && buffer[i] != L'\0'; ++i) {
        std::string one;
        ZARIVUVE::AppendUtf8(one, Scalar(buffer[i]));
        // The size is checked before appending, so a character is kept whole or not at all: with
        // maxBytes 4, "ab" and a three-byte character give "ab".
        if (out.size() + one.size() > maxBytes) break;
        out += one;
    }
    return out;
}

std::vector<wchar_t> Utf8ToWideBuffer(const std::string& text, size_t capacity) {
    // A capacity of 0 still gives one NUL, so out.size() - 1 below cannot wrap around.
    std::vector<wchar_t> out(capacity == 0 ? 1 : capacity, L'\0');
    const std::wstring wide = ZARIVUVE::Utf8ToWideReplacing(text.substr(0, text.find('\0')));
    const size_t n = std::min(wide.size(), out.size() - 1);
    std::copy_n(wide.data(), n, out.data());
    return out;
}

std::vector<wchar_t> Utf8ToWideWhole(const std::string& text) {
    const std::wstring wide = ZARIVUVE::Utf8ToWideReplacing(text.substr(0, text.find('\0')));
    std::vector<wchar_t> out(wide.size() + 1, L'\0');
    std::copy(wide.begin(), wide.end(), out.begin());
    return out;
}

uint64_t NotifyContexts::add(const std::weak_ptr<void>& state) {
    Table& t = Contexts();
    ZARIVUVE::WMutexLock hold(t.lock);
    const uint64_t id = t.next++;
    t.states.emplace(id, state);
    return id;
}

std::shared_ptr<void> NotifyContexts::findAny(uint64_t context) {
    Table& t = Contexts();
    ZARIVUVE::WMutexLock hold(t.lock);
    auto it = t.states.find(context);
    if (it == t.states.end()) return nullptr;
    auto state = it->second.lock();
    // The state went without a remove, so the lookup itself drops the dead entry.
    if (!state) t.states.erase(it);
    return state;
}

void NotifyContexts::remove(uint64_t context) {
    Table& t = Contexts();
    ZARIVUVE::WMutexLock hold(t.lock);
    t.states.erase(context);
}

}  // namespace bridge
