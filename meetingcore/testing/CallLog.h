// Test support: a log of calls as text, "Name(arg,arg)", shared by the
// recording doubles so that one test can check the order across several.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qvtest {

// Keeps calls in arrival order, repeats included. Argument text is not quoted or escaped, so an
// empty string leaves a gap, as in "OnSysMsg(1,)".
class CallLog {
public:
    template <typename... Args>
    void Add(const char* name, Args&&... args) {
        std::ostringstream out;
        out << name << '(';
        [[maybe_unused]] bool first = true;
        (Put(out, first, std::forward<Args>(args)), ...);
        out << ')';
        m_Calls.push_back(out.str());
    }

    const std::vector<std::string>& Calls() const { return m_Calls; }
    void Clear() { m_Calls.clear(); }
    // Matches the whole text, arguments included: after Add("OnTimer", 3), "OnTimer(3)" counts 1
    // and "OnTimer" counts 0.
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const auto& c : m_Calls) n += (c == call);
        return n;
    }

private:
    template <typename T>
    static void Put(std::ostringstream& out, bool& first, T&& value) {
        if (!first) out << ',';
        first = false;
        using V = std::decay_t<T>;
        // String literals arrive as array references and are handled before the pointer case, as
        // they need no null check.
        if constexpr (std::is_array_v<std::remove_reference_t<T>>) {
            out << value;
        } else if constexpr (std::is_same_v<V, bool>) {
            out << (value ? "true" : "false");
        } else if constexpr (std::is_integral_v<V> && sizeof(V) == 1) {
            // Eight-bit integers are character types to a stream, so without the cast a state of 1
            // would print as a control character.
            out << static_cast<int>(value);
        } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
            // Streaming a null char pointer is undefined.
            out << (value ? value : "null");
        } else {
            out << value;
        }
    }

    std::vector<std::string> m_Calls;
};

}  // namespace qvtest
