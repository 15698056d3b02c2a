/*
 * Connects the driver's command table to the boards. wb-start creates the board set through a
 * single wrapper, wb-openfile turns an entry of the room's file list into an item for the board
 * side, and the other commands go to wbops::Run with their words and line. wb-start has to come
 * first, because the board side refuses work without a started set.
 */
#include "tools/driver/WBCommands.h"

#include <cstring>
#include <memory>

#include "Adaptor/WhiteBoardAdaptor/MultiWhiteBoardAdaptor.h"
#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "tools/driver/FileCommands.h"
#include "tools/driver/InRoomScript.h"
#include "tools/driver/WBBoardOps.h"

namespace qvdriver {

namespace {

// The meeting window's data area makes one whiteboard wrapper and creates
// the board set through it.
std::unique_ptr<MultiWhiteBoardAdaptor>& Wrapper() {
    // Filled by the first wb-start and reused by later ones, so the bare pointer lent to the board
    // side stays valid between commands.
    static std::unique_ptr<MultiWhiteBoardAdaptor> wrapper;
    return wrapper;
}

constexpr uint32_t kDocumentWaitMs = 20000;

bool Start(CommandCall& k) {
    if (!k.c.m_pWhiteBoard) return k.Refuse("no whiteboard in this room");
    if (!wbops::Prepare(k.c.m_pWhiteBoard, k.why)) return false;
    if (!Wrapper()) Wrapper() = std::make_unique<MultiWhiteBoardAdaptor>(&k.c);
    // The view gets the wrapper before create runs, so it is already in place if creation calls
    // back into the view.
    wbops::Started(Wrapper().get());
    if (!Wrapper()->create(wbops::ViewDelegate())) return k.Refuse("the board set was not created");
    // Answered once the set holds the room's shared document, so that the
    // next commands are not refused by the server.
    CConfDataContainer& c = k.c;
    // The condition is asked after this call has returned, so it captures the container and not
    // the command. It reads m_pWhiteBoard anew each time; if that has become null, HasDocument
    // simply answers false.
    k.script.AnswerWhen([&c] { return wbops::HasDocument(c.m_pWhiteBoard); }, kDocumentWaitMs,
                        "the board set got no shared document from the server");
    return true;
}

bool OpenFile(CommandCall& k) {
    // The rest of the line is the name, so names with spaces need no quotes.
    const std::string name = After(k.line, 1);
    if (!k.c.m_pWhiteBoard || !k.c.GetFileNotifyDispatcher()) return k.Refuse("no whiteboard or file list");
    for (WFILELISTITEM const& e : k.c.GetFileNotifyDispatcher()->GetRoomFileList().Items()) {
        std::string display;
        ZARIVUVE::WideToUtf8(e.FileDisplayName, display);
        // The match is exact, including case, and the first entry wins if two share a display
        // name.
        if (display != name) continue;
        auto item = std::make_shared<WFILELISTITEMObj>();
        item->guidFile = GuidText(e.guidFile);
        item->guidParent = GuidText(e.guidParent);
        ZARIVUVE::WideToUtf8(e.FileDisplayName, item->fileDisplayName);
        ZARIVUVE::WideToUtf8(e.FileName, item->fileName);
        ZARIVUVE::WideToUtf8(e.FileExName, item->fileExName);
        item->fileSize = e.FileSize;
        item->checkCode = e.CheckCode;
        item->creatorID = e.CreatorID;
        item->fileType = e.FileType;
        item->fileWidth = e.FileWidth;
        item->fileHeight = e.FileHeight;
        item->subFileCount = e.SubFileCount;
        ZARIVUVE::WideToUtf8(e.FileUrl, item->fileUrl);
        item->fileServerAppID = e.ServerAppID;
        // The length is bounded by the field, so an address that fills it without a terminator is
        // not read past its end.
        item->fileServerAddrLink.assign(e.ServerAddrLink, strnlen(e.ServerAddrLink, sizeof e.ServerAddrLink));
        return wbops::OpenItem(k.c.m_pWhiteBoard, item, k.why);
    }
    return k.Refuse("no file \"" + name + "\" in the list");
}

bool Board(CommandCall& k) {
    if (!k.c.m_pWhiteBoard) return k.Refuse("no whiteboard in this room");
    return wbops::Run(k.c.m_pWhiteBoard, k.w, k.line, k.why);
}

constexpr Command kWBCommands[] = {
    Command{"wb-start", "wb-start", Start, true},
    Command{"wb-open", "wb-open [<picture file or folder of pictures>]", Board, true},
    Command{"wb-openfile", "wb-openfile <name in the room's list>", OpenFile, true},
    Command{
        "wb-draw",
        "wb-draw <board> line|arrow|pencil|highlighter|rect|roundrect|ellipse|hand x,y x,y ... (page units, "
        "y up from the page's bottom edge)",
        Board, true},
    Command{"wb-text", "wb-text <board> x0,y0 x1,y1 <text>", Board, true},
    Command{"wb-picture", "wb-picture <board> x,y <picture file>", Board, true},
    Command{"wb-erase", "wb-erase <board> <object id>", Board, true},
    Command{"wb-page", "wb-page <board> <page>", Board, true},
    Command{"wb-zoom", "wb-zoom <board> <percent>", Board, true},
    Command{"wb-close", "wb-close <board>", Board, true},
    Command{"wb-save", "wb-save <board> <path>", Board, true},
    Command{"wb-boards", "wb-boards [objects]", Board, true},
};

}  // namespace

// The span points at a static table, so it stays valid for the whole run.
std::span<const Command> WBCommands() {
    return kWBCommands;
}

}  // namespace qvdriver
