// The driver's commands on the room's shared files, as the meeting window's
// file list offers them: the list, folders, uploads of a file or a folder
// (kept in the room's library), downloads by name into a folder, delete,
// rename and move. Entries are named by their display names; where a command
// takes two, they are separated by "|".
//
// The commands reach the file manager through its bridge wrapper
// (Adaptor/FileManagerAdaptor), as a window would. Each upload and download
// is an item of the file manager; its
// notifications print as "File.<event>(<item>,...)" lines, and its end as
// "driver: uploaded <item> <guid> <name>", "driver: downloaded <item> <name>
// into <folder>" or "driver: transfer failed <item> error=<n>". Main thread
// only.
#pragma once

#include <span>
#include <string>

#include "framecore/zarivuve/WGuid.h"

#include "tools/driver/InRoomCommands.h"

namespace qvdriver {

std::span<const Command> FileCommands();
// The comma text form of a GUID that the file and whiteboard wrappers read.
std::string GuidText(GUID const& guid);

}  // namespace qvdriver
