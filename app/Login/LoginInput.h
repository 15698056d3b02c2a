// The login window's checks of typed input, and its histories. Each check
// answers the string-table key of its message, or "" when the text passes.
// Lengths are counted in UTF-16 units, as the input fields count them.
//
// Beside the window's own rules: a line feed at the end of a number or an
// address (what a paste leaves) is taken off, one inside is refused; a port
// must lie in 1 to 65535 and a room number within 32 bits. Pure functions;
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace app::login {

constexpr std::size_t kHistoryLimit = 10;

// UTF-16 units of a UTF-8 text (bytes that are not UTF-8 count one each).
std::size_t utf16Length(const std::string& text);
// Blanks and tabs taken off both ends.
std::string trimBlanks(const std::string& text);
// Trailing line feeds (and carriage returns) taken off.
std::string withoutTrailingLineFeeds(const std::string& text);
bool hasControlCharacters(const std::string& text);

std::string checkRoomNumber(const std::string& text);
std::string checkNickName(const std::string& text);
std::string checkUserName(const std::string& text);
std::string checkPassword(const std::string& text);
std::string checkServerAddress(const std::string& text);
std::string checkServerPort(const std::string& text);

// The room number as the core takes it (checked text; 0 when not a number).
uint64_t roomNumberValue(const std::string& text);

// Appends `entry` when absent; with `limit` or more entries the oldest goes
// first. A name already there is not added again and does not move.
void addToHistory(std::vector<std::string>& history, const std::string& entry,
                  std::size_t limit = kHistoryLimit);
bool contains(const std::vector<std::string>& list, const std::string& entry);

}  // namespace app::login
