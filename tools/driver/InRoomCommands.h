// The commands of the driver's script mode: one table row per command
// ({name, usage, handler}), kept beside its handlers, and the word parsing
// the handlers share. The script (InRoomScript) looks a line's first word up
// here and answers "driver: ok <command>" or "driver: error <command>: <why>".
// Main thread only.
//
// A command goes through the core bridge where the bridge has its call (the
// meeting-room adaptor, the facade and its user list, the votes bridge);
// the rest (captions with their colour, votes on the wire, file offers,
// knock answers, group rooms, a user's group state, the user list) call the
// conference core's in-room operations and records directly, as the bridge
// passes none of them on.
//
// A new group of commands goes into a file of its own with a table like
// RoomCommands() and one line in AllCommands(). Ids are user ids, "self" the
// local user; lists are comma separated.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CConfDataContainer;
class ConfDataContainerAdaptor;
class IConfMainAction;
class MeetingRoomStateAdaptor;

namespace qvdriver {

class InRoomScript;

// One command line as a handler sees it.
struct CommandCall {
    InRoomScript& script;
    CConfDataContainer& c;
    ConfDataContainerAdaptor& facade;
    // The meeting window's adaptor, and the room's in-room operations
    // behind it (never null for a row that needs them).
    MeetingRoomStateAdaptor& room;
    IConfMainAction* a;
    uint32_t self;                      // the local user
    std::vector<std::string> const& w;  // the words; w[0] is the command
    std::string const& line;            // the whole line, for free text
    const char* usage;                  // the row's usage text
    std::string& why;                   // why the command was refused

    size_t n() const { return w.size(); }
    // Refuses with "usage: <text>", the row's own when none is given.
    bool Usage(const char* text = nullptr);
    bool Refuse(std::string reason);
    // "self" or a user id.
    bool UserOf(std::string const& text, uint32_t& out) const;
};

struct Command {
    const char* name;
    const char* usage;
    bool (*handler)(CommandCall&);
    // Refused with "no in-room operations here" outside the main room.
    bool needsAction;
};

// The script's own commands (wait, exit) and the views (users, user,
// room-info).
std::span<const Command> ScriptCommands();
// The meeting window's in-room operations.
std::span<const Command> RoomCommands();
// The room's shared files: FileCommands.h; sound devices and cameras:
// DeviceCommands.h.
// Every table, in the order above and the files' last; null for a name no
// table has.
const Command* FindCommand(std::string_view name);

// Word parsing.
bool Number(std::string const& text, uint32_t& out);             // decimal, 32 bits
bool SmallNumber(std::string const& text, uint8_t& out);         // decimal, 0..255
bool IdList(std::string const& text, std::list<uint32_t>& out);  // "1002,1003"
std::vector<std::string> Split(std::string const& text, char sep);
// The text after the first `n` words of the line.
std::string After(std::string const& line, size_t n);
// A file name inside the data folder: no folders, nothing hidden.
bool PlainFileName(std::string const& name);

}  // namespace qvdriver
