// Small helpers over the XML command element for the service's handlers:
// reading fields with presence, building replies, printing them compactly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TiXmlElement;

namespace LOCALSERVICE {

using CommandPtr = std::unique_ptr<TiXmlElement>;

// Parses one command text; null when it is not a well-formed "cmd" element
// with a decimal id (the reason goes to `error`).
CommandPtr ParseCommand(std::string_view text, uint16_t& id, std::string* error = nullptr);

// A new "cmd" element with the id and, when not empty, the version.
CommandPtr NewCommand(uint16_t id, char const* ver = nullptr);
// A deep copy with a new command id (relays keep the body as it came).
CommandPtr CopyAs(TiXmlElement const& e, uint16_t id);

// Compact text as the peers print it (no declaration, no indentation).
std::string PrintCommand(TiXmlElement const& e);

// Fields. Integers are written as "%d" of the signed 32-bit value, so that
// unsigned ids above 2^31-1 travel as negative numbers like the peers do.
void AddInt(TiXmlElement* e, char const* name, int64_t value);
void AddText(TiXmlElement* e, char const* name, std::string const& value);
// Appends a new child record element and returns it (owned by `e`).
TiXmlElement* AddChild(TiXmlElement* e, char const* name);

std::optional<int32_t> GetInt(TiXmlElement* e, char const* name);
std::optional<uint32_t> GetU32(TiXmlElement* e, char const* name);
std::optional<std::string> GetText(TiXmlElement* e, char const* name);
int32_t GetIntOr(TiXmlElement* e, char const* name, int32_t fallback);
std::string GetTextOr(TiXmlElement* e, char const* name, std::string fallback = {});
TiXmlElement* Child(TiXmlElement* e, char const* name);

// Removes every element of that name at any depth below `e`; returns how
// many went.
int RemoveElements(TiXmlElement* e, char const* name);
// Replaces "val" of every element of that name at any depth.
void MaskElements(TiXmlElement* e, char const* name, char const* replacement);

}  // namespace LOCALSERVICE
