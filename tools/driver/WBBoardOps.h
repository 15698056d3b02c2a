// The board side of the driver's whiteboard commands (WBCommands.h): what
// works on the component's boards, kept apart from the conference core's
// headers (both define the Windows value types). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"

namespace qvdriver::wbops {

// The driver's IMultiWBControllerCppAdaptor, for the board set's creation.
void* Adaptor();
// Before the board set is made: the driver hears the component's codes.
bool Prepare(IWMultiWhiteBoard* wb, std::string& why);
// A file of the room's list as a board.
bool OpenItem(IWMultiWhiteBoard* wb, WFILELISTITEM const& item, std::string& why);
// Every other command, by its first word.
bool Run(IWMultiWhiteBoard* wb, std::vector<std::string> const& words, std::string const& line,
         std::string& why);

}  // namespace qvdriver::wbops
