// Filling translated texts with values, without ever reading a value or a
// translation as a C format.
//
// A string-table text may carry "%@" (a text), "%d", "%i", "%ld", "%lld",
// "%u", "%lu", "%llu" (an integer), the positional forms "%1$@", "%2$ld" and
// "%%". Each specifier takes the next argument (or the numbered one); a text
// argument given to an integer specifier is shown as text and an integer given
// to "%@" in decimal. Anything else after "%" (widths, "%s", "%n", "%x", ...)
// and a specifier without an argument are copied literally, so a translation
// with a wrong specifier shows a stray "%s" instead of crashing. Values are
// inserted as they are and never scanned again. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform::ui {

using FormatArg = std::variant<std::string, std::int64_t>;

std::string formatText(const std::string& format, const std::vector<FormatArg>& args);

}  // namespace platform::ui
