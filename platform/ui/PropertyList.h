// Reader of XML property lists (Info.plist, the launcher's settings): dict,
// array, string, integer, real, true, false, date and data (the last two kept
// as their text). Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct PlistValue {
    enum class Kind { String, Integer, Real, Boolean, Date, Data, Array, Dict };
    Kind kind = Kind::String;
    std::string text;  // String, Date, Data
    std::int64_t integer = 0;
    double real = 0;
    bool boolean = false;
    std::vector<PlistValue> array;
    std::map<std::string, PlistValue> dict;

    // The value under `key` of a dict, nullptr when absent or not a dict.
    const PlistValue* find(const std::string& key) const;
    // The text of a string value under `key`, or `fallback`.
    std::string stringFor(const std::string& key, const std::string& fallback = "") const;
};

// The root value; nullopt (and a reason in *error) when the file is missing,
// not well-formed or not a property list.
std::optional<PlistValue> readPropertyList(const std::string& path, std::string* error = nullptr);
std::optional<PlistValue> parsePropertyList(const std::string& xml, std::string* error = nullptr);

}  // namespace platform::ui
