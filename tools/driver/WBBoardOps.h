// The board side of the driver's whiteboard commands (WBCommands.h): what
// works on the component's boards, kept apart from the conference core's
// headers (both define the Windows value types). The board set is created,
// opened, paged, zoomed, closed and saved through the whiteboard's bridge
// wrapper (Adaptor/WhiteBoardAdaptor), as the meeting window does; drawing
// and listing objects, which no window does through the bridge, go to the
// component's controller. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Adaptor/WhiteBoardAdaptor/MultiWhiteBoardAdaptor.h"
#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"

namespace qvdriver::wbops {

// The meeting window's data area: the view delegate handed to the
// whiteboard wrapper's create.
std::shared_ptr<MultiWBViewProtocol> ViewDelegate();
// The wrapper through which the board set was created (null: none).
void Started(MultiWhiteBoardAdaptor* adaptor);
// Before the board set is made: the driver hears the component's codes.
bool Prepare(IWMultiWhiteBoard* wb, std::string& why);
// The board set has the room's shared document: until then the server
// refuses what the set would change in it.
bool HasDocument(IWMultiWhiteBoard* wb);
// A file of the room's list as a board.
bool OpenItem(IWMultiWhiteBoard* wb, std::shared_ptr<WFILELISTITEMObj> const& item, std::string& why);
// Every other command, by its first word.
bool Run(IWMultiWhiteBoard* wb, std::vector<std::string> const& words, std::string const& line,
         std::string& why);

}  // namespace qvdriver::wbops
