// XDG desktop entries: the text of an entry, and the autostart entry that
// makes the session start a program at login (the desktop's "login item").
//
// Exec lines are written so that no character of a path is read as a field
// code, a quote or a shell character: every argument is quoted and escaped
// as the Desktop Entry Specification says. Any thread; the file functions
// touch only the user's own configuration folder.
#pragma once

#include <string>
#include <vector>

namespace platform::launch {

struct DesktopEntryFields {
    std::string name;
    std::string comment;
    // The program and its arguments, each quoted; `fieldCode` ("%u") is
    // appended unquoted when not empty.
    std::vector<std::string> exec;
    std::string fieldCode;
    std::vector<std::string> mimeTypes;
    bool noDisplay = false;
    bool terminal = false;
    std::string categories;  // "Network;" or ""
    // Further "Key=value" lines, written as they are.
    std::vector<std::string> extraLines;
};

// One Exec argument: '%' doubled; when it holds a character the desktop-entry
// format reserves (blanks, quotes, '\', '$', '`' and the shell's
// others) also in double quotes, with '"', '`', '$' and '\' escaped and the
// backslashes escaped once more for the entry's string type.
std::string quoteExecArgument(const std::string& argument);

// The whole entry, "[Desktop Entry]" first.
std::string desktopEntryText(const DesktopEntryFields& fields);

// $XDG_CONFIG_HOME/autostart (default $HOME/.config/autostart).
std::string autostartFolder();
// <autostartFolder>/<id>.desktop; "" for an id that is no plain file name.
std::string autostartPath(const std::string& id);

// Writes (atomically, mode 0600) or removes the autostart entry <id> that
// runs `program`. True when the entry is as asked afterwards (removing an
// entry that is not there succeeds).
bool setAutostartEntry(const std::string& id, bool enabled, const std::string& name,
                       const std::string& program);
bool hasAutostartEntry(const std::string& id);

}  // namespace platform::launch
