// The section tables of the configuration's settings file (private to
// meetingcore/config): a section is a table of values in file order; plain
// values name a field of the record, values with their own rules carry a load
// and a save function. Each group of sections (ConfConfig*.cc) keeps its
// tables beside the defaults of its records.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/config/XmlPersist.h"

namespace confcfg::section {

inline constexpr uint32_t kDefaultServerPort = 1089;
inline constexpr size_t kMaxText = 255;
inline constexpr int kMaxListEntries = 10;     // "ServerAddr%d", "UserName%d", "NickName%d"
inline constexpr uint32_t kMaxSubTitles = 10;  // read back at most
inline constexpr uint32_t kMaxPlayItems = 100;

enum class Dir { RW, R, W };

template <class R>
using Member =
    std::variant<std::monostate, int8_t R::*, uint16_t R::*, int32_t R::*, uint32_t R::*, std::string R::*>;

template <class R>
struct Field {
    const char* name = nullptr;
    Member<R> member;
    Dir dir = Dir::RW;
    std::function<void(CXmlPersist&, R&)> load;        // own rule on load (may be empty)
    std::function<bool(CXmlPersist&, const R&)> save;  // own rule on save (may be empty)
};

template <class R, class M>
Field<R> V(const char* name, M R::*member, Dir dir = Dir::RW) {
    Field<R> f;
    f.name = name;
    f.member = member;
    f.dir = dir;
    return f;
}

template <class R>
Field<R> Rule(std::function<void(CXmlPersist&, R&)> load, std::function<bool(CXmlPersist&, const R&)> save) {
    Field<R> f;
    f.load = std::move(load);
    f.save = std::move(save);
    return f;
}

template <class R>
void LoadSection(CXmlPersist& x, const char* section, R& rec, const std::vector<Field<R>>& fields) {
    if (!x.OpenKey(section)) return;  // missing: the record keeps its values
    for (const Field<R>& f : fields) {
        if (f.load) {
            f.load(x, rec);
            continue;
        }
        if (f.dir == Dir::W || !f.name) continue;
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>) {
                    using T = std::remove_cvref_t<decltype(rec.*m)>;
                    if constexpr (std::is_same_v<T, std::string>)
                        x.ReadStringValueA(f.name, rec.*m);
                    else
                        x.ReadValue(f.name, rec.*m);
                }
            },
            f.member);
    }
    x.CloseKey();
}

template <class R>
bool SaveSection(CXmlPersist& x, const char* section, const R& rec, const std::vector<Field<R>>& fields) {
    if (!x.CreateKey(section)) {
        confcfg::DesktopLog("CConfConfig: section %s cannot be saved: the settings store is not open.\n",
                            section);
        return false;
    }
    bool ok = true;
    for (const Field<R>& f : fields) {
        if (f.save) {
            ok = f.save(x, rec) && ok;
            continue;
        }
        if (f.dir == Dir::R || !f.name || f.load) continue;
        std::visit(
            [&](auto m) {
                if constexpr (!std::is_same_v<decltype(m), std::monostate>) {
                    using T = std::remove_cvref_t<decltype(rec.*m)>;
                    if constexpr (std::is_same_v<T, std::string>)
                        x.WriteStringValueA(f.name, (rec.*m).c_str());
                    else
                        x.WriteValue(f.name, rec.*m);
                }
            },
            f.member);
    }
    return x.CloseKey() && ok;
}

inline std::string Indexed(const char* base, int i) {
    return std::string(base) + std::to_string(i);
}

inline bool IsDrivePath(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// A path value of an older file: "\" is read as "/".
template <class R>
Field<R> PathValue(const char* name, std::string R::*member, Dir dir = Dir::RW) {
    Field<R> f = V(name, member, dir);
    f.load = [name, member](CXmlPersist& x, R& r) {
        std::string v;
        if (x.ReadStringValueA(name, v)) r.*member = confcfg::SlashPath(v);
    };
    if (dir != Dir::R)
        f.save = [name, member](CXmlPersist& x, const R& r) {
            x.WriteStringValueA(name, (r.*member).c_str());
            return true;
        };
    else
        f.save = [](CXmlPersist&, const R&) { return true; };
    return f;
}

// A list of up to ten texts stored as name0 .. name9.
inline void LoadTextList(CXmlPersist& x, const char* base, std::list<std::string>& list) {
    list.clear();
    for (int i = 0; i < kMaxListEntries; ++i) {
        std::string v;
        if (x.ReadStringValueA(Indexed(base, i).c_str(), v) && !v.empty() &&
            std::find(list.begin(), list.end(), v) == list.end())
            list.push_back(v);
    }
}

inline void SaveTextList(CXmlPersist& x, const char* base, const std::list<std::string>& list) {
    auto it = list.begin();
    for (int i = 0; i < kMaxListEntries; ++i) {
        // All ten values always exist; the unused ones are empty.
        x.WriteStringValueA(Indexed(base, i).c_str(), it != list.end() ? it->c_str() : "");
        if (it != list.end()) ++it;
    }
}

}  // namespace confcfg::section
