/*
 * Keeps a set of whiteboards in step with a shared XML document. Outward, the On... methods for
 * local changes build a small element or a path and hand both to the document writer through
 * Insert, Modify and Delete. Inward, a whole document or a single node change comes in as text,
 * its path is split one component at a time, and the matching Load... method passes the values to
 * the controller, a board, a page or the file manager. Both directions share the same path form,
 * such as "WBItem ID=5/Doc/Page Id=2/Obj ID=17", so a change to one side must be made to the
 * other. Init has to supply the controller, writer and file manager before messages can flow, and
 * Release drops them again.
 */
#include "MultiWhiteBoard/MultiWBMsgParser.h"

#include <tinyxml.h>

#include <cstring>
#include <vector>

#include "MultiWhiteBoard/MultiWBController.h"
#include "MultiWhiteBoard/MultiWBMsgProcessor.h"
#include "MultiWhiteBoard/WBController.h"
#include "MultiWhiteBoard/WBObject.h"
#include "MultiWhiteBoard/WBPage.h"
#include "MultiWhiteBoard/WBXml.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "platform/runloop/MainThread.h"

namespace {

constexpr uint8_t kInsertFirst = 2;

std::string Id(uint32_t v) {
    // Ids are written as signed numbers, so 4294967295 goes out as "-1". ComponentId reads a
    // signed value and casts it back to unsigned, which restores the same id.
    return std::to_string(static_cast<int32_t>(v));
}

std::string GuidText(GUID const& g) {
    // One char more than the text length leaves room for the terminator, and the zero fill keeps
    // the buffer a valid string throughout.
    char text[ZARIVUVE::kGuidTextLength + 1] = {};
    ZARIVUVE::StringFromGUID2(g, text, sizeof text);
    return text;
}

bool IntAttr(TiXmlElement* e, char const* name, int32_t& out) {
    return e && WBReadIntAttr(e, name, out);
}

// "Name Attr=Value" with that name and attribute: the value as a 32-bit
// number (board, page and object ids).
bool ComponentId(char const* name, char const* attr, char const* value, char const* wantName,
                 char const* wantAttr, uint32_t& out) {
    // The comparison is case sensitive, and the paths differ on this point: pages use "Id" while
    // boards and objects use "ID".
    if (!name || !attr || !value || std::strcmp(name, wantName) != 0 || std::strcmp(attr, wantAttr) != 0)
        return false;
    // The value goes through a throwaway element so that numbers in paths are read by the same
    // rules as numbers in attributes. The output is written only when the whole component matches.
    TiXmlElement e("x");
    e.SetAttribute("v", value);
    int32_t v = 0;
    if (!WBReadIntAttr(&e, "v", v)) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

std::string WBItemPath(uint32_t wbID) {
    return "WBItem ID=" + Id(wbID);
}

std::string CMultiWBMsgParser::Print(TiXmlElement const& element) {
    return WBPrintCompact(element);
}

bool CMultiWBMsgParser::Init(IWMultiWBView* view, CMultiWBController* controller, IXMLDocMsgWriter* writer,
                             IWMultiFileManager* fileManager) {
    // The view may be null, but the other three are required. On failure nothing is stored, so a
    // parser that was set up earlier keeps its old pointers.
    if (!controller || !writer || !fileManager) return false;
    m_pView = view;
    m_pController = controller;
    m_pWriter = writer;
    m_pFileManager = fileManager;
    return true;
}

// Only forgets the pointers and deletes nothing, so the objects stay with whoever handed them to
// Init. Afterwards the null checks in the entry points turn later messages away.
void CMultiWBMsgParser::Release() {
    m_pView = nullptr;
    m_pController = nullptr;
    m_pWriter = nullptr;
    m_pFileManager = nullptr;
    m_bSelSeen = false;
}

// Cuts the first component off a path in place and returns the remainder. "WBItem ID=5/Doc" gives
// name "WBItem", attribute "ID", value "5" and returns "Doc". The results point into the caller's
// buffer, so it must be writable and outlive them. Null comes back after the last component and
// also for an empty path; in the empty case the three outputs keep their previous contents, which
// callers must allow for.
char* CMultiWBMsgParser::ParsePath(char* path, char** name, char** attribute, char** value) {
    if (!path || !*path || !name || !attribute || !value) return nullptr;
    *name = path;
    *attribute = nullptr;
    *value = nullptr;
    // The slash is cut before the space is looked for. Otherwise "Doc/Page Id=2" would find the
    // space that belongs to the page component.
    char* rest = std::strchr(path, '/');
    if (rest) *rest++ = 0;
    if (char* space = std::strchr(path, ' ')) {
        *space++ = 0;
        while (*space == ' ') ++space;
        *attribute = space;
        // The equals sign is searched for only after a space, so a component like "WBSel" leaves
        // attribute and value null. The value runs to the end of the component, inner spaces
        // included.
        if (char* eq = std::strchr(space, '=')) {
            *eq++ = 0;
            while (*eq == ' ') ++eq;
            *value = eq;
        }
    }
    return rest;
}

// ---- outward ----

bool CMultiWBMsgParser::Insert(std::string const& path, TiXmlElement const& element, uint8_t second) {
    if (!m_pWriter) return false;
    const std::string text = Print(element);
    return m_pWriter->WriteInsertDocNode(kInsertFirst, second, path.c_str(), nullptr, text.c_str());
}

bool CMultiWBMsgParser::Modify(std::string const& path, TiXmlElement const& element) {
    if (!m_pWriter) return false;
    const std::string text = Print(element);
    return m_pWriter->WriteModifyDocNode(path.c_str(), text.c_str());
}

bool CMultiWBMsgParser::Delete(std::string const& path) {
    return m_pWriter && m_pWriter->WriteDelDocNode(path.c_str());
}

// Publishes a complete snapshot of one board as a new WBItem, optionally sending the board's files
// first. A board without pages is not published. The result tells only whether the WBItem was
// written, not whether the files or the selection went out.
bool CMultiWBMsgParser::OnDocOpened(uint32_t wbID, bool files) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pWriter || !m_pController) return false;
    CWBController* board = m_pController->GetWBController(wbID);
    if (!board || board->GetTotalPage() < 1) return false;
    if (files && m_pFileManager) {
        std::vector<WBFILEITEM> list;
        m_pFileManager->GetFileList(wbID, list);
        for (auto const& f : list) m_pFileManager->SendFile(f.guidFile);
    }
    TiXmlElement item("WBItem");
    item.SetAttribute("ID", Id(wbID));
    item.SetAttribute("Name", ZARIVUVE::CutUtf8(WideToUtf8(board->GetName()), 256));
    // LinkEndChild hands the new element over to its parent, so none of the children built here
    // may be deleted by hand.
    item.LinkEndChild(new TiXmlElement("FileList"));
    auto* tool = new TiXmlElement("Tool");
    WBWriteIntAttr(tool, "Sel", board->GetCurPage());
    item.LinkEndChild(tool);
    auto* rotate = new TiXmlElement("Rotate");
    WBWriteIntAttr(rotate, "Angle", board->GetRotationAngle());
    item.LinkEndChild(rotate);
    int index = 0;
    // A background colour with no index of its own is published as index 0.
    if (!GetIndexByBkColor(board->GetViewBkColor(), index)) index = 0;
    auto* colour = new TiXmlElement("BkColor");
    WBWriteIntAttr(colour, "color", index);
    item.LinkEndChild(colour);
    // Top-down, as receivers read it.
    tagPOINT pointer = board->GetIndicator().GetPos();
    tagSIZE page{0, 0};
    board->GetDoc().GetPageSize(page);
    // The conversion works on the local copy of the position, so the board's own pointer does not
    // move.
    TurnPointOnPageSizeOnX(page, pointer);
    auto* indicator = new TiXmlElement("Indicator");
    WBWriteIntAttr(indicator, "X", pointer.x);
    WBWriteIntAttr(indicator, "Y", pointer.y);
    item.LinkEndChild(indicator);
    auto* doc = new TiXmlElement("Doc");
    board->GetDoc().Save(doc);
    item.LinkEndChild(doc);
    WB_CONTROL_SCROLL scroll{0, 0};
    board->GetScroll(scroll);
    auto* sc = new TiXmlElement("Scroll");
    WBWriteIntAttr(sc, "ptX", scroll.x);
    WBWriteIntAttr(sc, "ptY", scroll.y);
    item.LinkEndChild(sc);
    auto* action = new TiXmlElement("Action");
    action->SetAttribute("Name", "");
    item.LinkEndChild(action);
    const bool written = Insert("", item);
    // The selection follows the board node, so a receiver already knows the board when it is told
    // to activate it.
    if (m_pController->GetActiveWBID() == wbID) OnActiveWB(wbID);
    return written;
}

bool CMultiWBMsgParser::OnAddFileItem(uint32_t wbID, GUID const& file, uint32_t checkCode, uint16_t appID,
                                      char const* addrLink) {
    TiXmlElement e("File");
    e.SetAttribute("Guid", GuidText(file));
    // A missing link is still written as an attribute, because LoadWBFileElement rejects a File
    // that has no Link at all.
    e.SetAttribute("Link", addrLink ? addrLink : "");
    WBWriteIntAttr(&e, "AppID", appID);
    WBWriteIntAttr(&e, "CheckCode", checkCode);
    return Insert(WBItemPath(wbID) + "/FileList", e);
}

bool CMultiWBMsgParser::OnRemoveFile(uint32_t wbID, GUID const& file) {
    // The Guid takes the place of a numeric id in this path, and OnDelDocNode turns the text back
    // into a GUID to find the file.
    return Delete(WBItemPath(wbID) + "/FileList/File Guid=" + GuidText(file));
}

// Gives the object's XML in document coordinates. The object itself is flipped, saved and flipped
// back, so nothing else may look at it in between. Without a board there is no page size and the
// object is saved as it stands.
bool CMultiWBMsgParser::ObjectText(uint32_t wbID, CWBObject* object, std::string& out) {
    tagSIZE size{0, 0};
    CWBController* board = m_pController ? m_pController->GetWBController(wbID) : nullptr;
    if (board) board->GetDoc().GetPageSize(size);
    // Mirrored for the document and back: the object stays as drawn here.
    if (board) object->TurnPointOnPageSize(size, true);
    // The result is kept rather than returned at once, because the second flip has to run even
    // when saving fails; otherwise the object would stay mirrored on screen.
    const bool saved = object->Save(out);
    if (board) object->TurnPointOnPageSize(size, true);
    return saved;
}

bool CMultiWBMsgParser::OnAddObject(uint32_t wbID, int page, CWBObject* object) {
    if (!object || !m_pWriter) return false;
    std::string text;
    if (!ObjectText(wbID, object, text)) return false;
    // For board 5 and page 2 this is "WBItem ID=5/Doc/Page Id=2". The new object becomes a child
    // of that page, and receivers handle it in InsertWBDocNode.
    const std::string path = WBItemPath(wbID) + "/Doc/Page Id=" + std::to_string(page);
    // Written directly rather than through Insert, since the object has already been turned into
    // text.
    return m_pWriter->WriteInsertDocNode(kInsertFirst, 0, path.c_str(), nullptr, text.c_str());
}

bool CMultiWBMsgParser::OnModifyObject(uint32_t wbID, int page, CWBObject* object) {
    if (!object || !m_pWriter) return false;
    std::string text;
    if (!ObjectText(wbID, object, text)) return false;
    const std::string path =
        WBItemPath(wbID) + "/Doc/Page Id=" + std::to_string(page) + "/Obj ID=" + Id(object->GetObjectID());
    return m_pWriter->WriteModifyDocNode(path.c_str(), text.c_str());
}

// Removes the object's node and, for a picture, the File entry of its image as well. Only the
// outcome of the object's own removal is returned.
bool CMultiWBMsgParser::OnRemoveObject(uint32_t wbID, int page, CWBObject* object) {
    if (!object || !m_pWriter) return false;
    const bool written = Delete(WBItemPath(wbID) + "/Doc/Page Id=" + std::to_string(page) +
                                "/Obj ID=" + Id(object->GetObjectID()));
    if (object->GetObjType() == WBOBJ_PIC)
        if (auto* pic = dynamic_cast<CPicObject*>(object)) OnRemoveFile(wbID, pic->GetFileGuid());
    return written;
}

bool CMultiWBMsgParser::OnModifyTool(uint32_t wbID, int zoom, int page) {
    TiXmlElement e("Tool");
    WBWriteIntAttr(&e, "Sel", page);
    WBWriteIntAttr(&e, "Zoom", zoom);
    return Modify(WBItemPath(wbID) + "/Tool", e);
}

// The middle argument is not sent; the Scroll node carries just the two offsets.
bool CMultiWBMsgParser::OnModifyScroll(uint32_t wbID, int, WB_CONTROL_SCROLL scroll) {
    TiXmlElement e("Scroll");
    WBWriteIntAttr(&e, "ptX", scroll.x);
    WBWriteIntAttr(&e, "ptY", scroll.y);
    return Modify(WBItemPath(wbID) + "/Scroll", e);
}

bool CMultiWBMsgParser::OnModifyIndicator(uint32_t wbID, int x, int y) {
    TiXmlElement e("Indicator");
    WBWriteIntAttr(&e, "X", x);
    WBWriteIntAttr(&e, "Y", y);
    return Modify(WBItemPath(wbID) + "/Indicator", e);
}

bool CMultiWBMsgParser::OnAction(uint32_t wbID, char const* name) {
    TiXmlElement e("Action");
    e.SetAttribute("Name", name ? name : "");
    return Modify(WBItemPath(wbID) + "/Action", e);
}

bool CMultiWBMsgParser::OnRotateDoc(uint32_t wbID, int angle) {
    TiXmlElement e("Rotate");
    WBWriteIntAttr(&e, "Angle", angle);
    return Modify(WBItemPath(wbID) + "/Rotate", e);
}

bool CMultiWBMsgParser::OnSetViewBkColor(uint32_t wbID, int index) {
    TiXmlElement e("BkColor");
    WBWriteIntAttr(&e, "color", index);
    return Modify(WBItemPath(wbID) + "/BkColor", e);
}

// The selection is one node at the top level, beside the boards, so its path has no board
// component.
bool CMultiWBMsgParser::OnActiveWB(uint32_t wbID) {
    TiXmlElement e("WBSel");
    WBWriteIntAttr(&e, "Sel", wbID);
    return Modify("WBSel", e);
}

bool CMultiWBMsgParser::OnCloseWB(uint32_t wbID) {
    return Delete(WBItemPath(wbID));
}

// Creates the top-level WBSel node that OnActiveWB and OnClearWB later address, filled with the
// board that is active here.
bool CMultiWBMsgParser::OnInitServerDoc() {
    if (!m_pController || !m_pWriter) return false;
    TiXmlElement e("WBSel");
    WBWriteIntAttr(&e, "Sel", m_pController->GetActiveWBID());
    m_bSelSeen = true;
    return Insert("", e, 1);
}

// Takes every board out of the shared document. The selection is set to 0 first, so it does not
// point at a board that is being deleted.
bool CMultiWBMsgParser::OnClearWB() {
    TiXmlElement e("WBSel");
    WBWriteIntAttr(&e, "Sel", 0);
    bool ok = Modify("WBSel", e);
    // The boards this set holds (the view's list may not name them).
    if (m_pController)
        for (uint32_t id : m_pController->GetWBIDs()) ok = Delete(WBItemPath(id)) && ok;
    return ok;
}

// Closes the board on this side only and writes nothing to the document. It takes the same
// controller call as a deletion that arrives from outside.
bool CMultiWBMsgParser::DelWBNode(uint32_t wbID) {
    if (m_pController) m_pController->NetCloseWB(wbID);
    return m_pController != nullptr;
}

// ---- inward ----

bool CMultiWBMsgParser::Follows(CWBController* board) const {
    return m_pController && (m_pController->GetFollowPage() || board->GetCurPage() == -1);
}

// Loads the whole document, as opposed to the single node changes below. A board that fails to
// load does not stop the others. False can also mean that the selection was absent, in which case
// the boards have already been loaded.
bool CMultiWBMsgParser::OnGetDocRep(char* text, uint32_t size) {
    QV_ASSERT_MAIN_THREAD();
    if (!text || size == 0 || !m_pController) return false;
    TiXmlDocument doc;
    // The length is passed explicitly, so the text need not end in a zero byte.
    TiXmlElement* root = WBParseText(std::string(text, size), doc);
    if (!root) return false;
    for (TiXmlElement* item = root->FirstChildElement("WBItem"); item;
         item = item->NextSiblingElement("WBItem"))
        LoadWBElement(item);
    TiXmlElement* sel = root->FirstChildElement("WBSel");
    if (!sel) return false;
    // Boards come before the selection, so the one it names can already exist when it is
    // activated.
    LoadSelElement(sel);
    return true;
}

// Creates a board from its WBItem and fills it. ID, Name, FileList, Tool and Doc must all be
// there, and this is checked before anything is created, so an incomplete item leaves no half-made
// board. The other children are optional.
bool CMultiWBMsgParser::LoadWBElement(TiXmlElement* element) {
    int32_t id = 0;
    char const* name = element->Attribute("Name");
    TiXmlElement* files = element->FirstChildElement("FileList");
    TiXmlElement* tool = element->FirstChildElement("Tool");
    TiXmlElement* doc = element->FirstChildElement("Doc");
    if (!IntAttr(element, "ID", id) || !name || !files || !tool || !doc) return false;
    int32_t type = WBDOC_WHITEBOARD;
    // The result is ignored because Type may be absent; the board is then a plain whiteboard.
    IntAttr(doc, "Type", type);
    const uint32_t wbID = static_cast<uint32_t>(id);
    // Invalid UTF-8 is dealt with before the cut and the conversion. The limit of 256 matches the
    // one used when a board is published.
    const std::wstring wide = Utf8ToWide(ZARIVUVE::CutUtf8(WBValidUtf8(name), 256));
    if (!m_pController->NetAddWB(wbID, wide.c_str(), type)) return false;
    if (CWBController* board = m_pController->GetWBController(wbID)) board->SetName(wide.c_str());
    // The document goes in first: the file step asks the board for its background file and type,
    // and the tool step selects one of its pages.
    LoadDocElement(wbID, doc);
    LoadFileListElement(wbID, files);
    LoadToolElement(wbID, tool);
    if (TiXmlElement* e = element->FirstChildElement("Scroll")) LoadScrollElement(wbID, e);
    if (TiXmlElement* e = element->FirstChildElement("Action")) LoadActionElement(wbID, e);
    if (TiXmlElement* e = element->FirstChildElement("Rotate")) LoadRotateElement(wbID, e);
    if (TiXmlElement* e = element->FirstChildElement("BkColor")) LoadBkColorElement(wbID, e);
    return true;
}

// Returns true once the element has been read, even if the active board does not change.
bool CMultiWBMsgParser::LoadSelElement(TiXmlElement* element) {
    int32_t sel = 0;
    if (!IntAttr(element, "Sel", sel)) return false;
    m_bSelSeen = true;
    // Someone who does not follow keeps the board in use. With board 3 active and Sel=7 arriving,
    // board 3 stays; with no board active (0), board 7 is taken.
    if (!m_pController->GetFollowPage() && m_pController->GetActiveWBID() != 0) return true;
    m_pController->SetActiveWB(static_cast<uint32_t>(sel));
    return true;
}

bool CMultiWBMsgParser::LoadDocElement(uint32_t wbID, TiXmlElement* element) {
    CWBController* board = m_pController->GetWBController(wbID);
    // The board is told that its document is open only after the content has loaded.
    if (!board || !board->GetDoc().Load(element)) return false;
    board->OnNetDocOpened();
    return true;
}

bool CMultiWBMsgParser::LoadFileListElement(uint32_t wbID, TiXmlElement* element) {
    for (TiXmlElement* f = element->FirstChildElement("File"); f; f = f->NextSiblingElement("File"))
        LoadWBFileElement(wbID, f);
    return true;
}

// Turns one File entry into a receive request. All four attributes and a readable Guid are needed;
// otherwise the entry is skipped and nothing is requested.
bool CMultiWBMsgParser::LoadWBFileElement(uint32_t wbID, TiXmlElement* element) {
    char const* guidText = element->Attribute("Guid");
    char const* link = element->Attribute("Link");
    int32_t app = 0, check = 0;
    if (!guidText || !link || !IntAttr(element, "AppID", app) || !IntAttr(element, "CheckCode", check))
        return false;
    GUID guid{};
    if (ZARIVUVE::GUIDFromString(guidText, &guid) != S_OK) return false;
    CWBController* board = m_pController->GetWBController(wbID);
    GUID boardFile{};
    if (board) board->GetBGFileGuid(boardFile);
    // The file that serves as the board's background is flagged as the main one, other files are
    // not.
    const bool mainFile = board && boardFile == guid;
    // The limit is lifted only for a board known to hold a web document. With no board to ask, it
    // stays on.
    const bool limitRange = !board || board->GetWBDocType() != WBDOC_WEB;
    return m_pFileManager &&
           m_pFileManager->RecvFile(wbID, guid, mainFile ? 1 : 0, limitRange ? 1 : 0, link,
                                    static_cast<uint16_t>(app), static_cast<uint32_t>(check));
}

bool CMultiWBMsgParser::LoadToolElement(uint32_t wbID, TiXmlElement* element) {
    int32_t sel = 0, zoom = 0;
    if (!IntAttr(element, "Sel", sel) || !IntAttr(element, "Zoom", zoom)) return false;
    CWBController* board = m_pController->GetWBController(wbID);
    // False here can also mean that the change was readable but this side is not following.
    if (!board || !Follows(board)) return false;
    board->OnNetSetTool(sel, zoom);
    return true;
}

bool CMultiWBMsgParser::LoadRotateElement(uint32_t wbID, TiXmlElement* element) {
    int32_t angle = 0;
    CWBController* board = m_pController->GetWBController(wbID);
    if (!IntAttr(element, "Angle", angle) || !board || !Follows(board)) return false;
    board->SetRotateAngle(angle);
    return true;
}

bool CMultiWBMsgParser::LoadBkColorElement(uint32_t wbID, TiXmlElement* element) {
    int32_t index = 0;
    CWBController* board = m_pController->GetWBController(wbID);
    if (!IntAttr(element, "color", index) || !board || !Follows(board)) return false;
    board->OnNetSetViewBkColorIndex(index);
    return true;
}

bool CMultiWBMsgParser::LoadIndicatorElement(uint32_t wbID, TiXmlElement* element) {
    int32_t x = 0, y = 0;
    CWBController* board = m_pController->GetWBController(wbID);
    if (!IntAttr(element, "X", x) || !IntAttr(element, "Y", y) || !board) return false;
    // Unlike tool, rotation and colour, the pointer is passed on without asking Follows, so it
    // moves for everyone. LoadScrollElement does the same.
    board->OnNetSetIndicator(wbID, tagPOINT{x, y});
    return true;
}

bool CMultiWBMsgParser::LoadScrollElement(uint32_t wbID, TiXmlElement* element) {
    int32_t x = 0, y = 0;
    CWBController* board = m_pController->GetWBController(wbID);
    if (!IntAttr(element, "ptX", x) || !IntAttr(element, "ptY", y) || !board) return false;
    board->OnNetSetScroll(wbID, tagPOINT{x, y});
    return true;
}

bool CMultiWBMsgParser::LoadActionElement(uint32_t wbID, TiXmlElement* element) {
    CWBController* board = m_pController->GetWBController(wbID);
    if (!board) return false;
    board->OnAction(element->Attribute("Name"));
    return true;
}

// Applies a node added to the shared document. An empty path holds a new selection or board, a
// path of just "WBItem ID=5" holds a direct child of that board, and a longer one holds an object
// or file. The path is cut up in place. True means the message was understood as far as its
// target, not that the target accepted it.
bool CMultiWBMsgParser::OnInsertDocNode(uint8_t, uint8_t, char* path, char* /*name*/, char* xml) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pWriter || !m_pController || !xml) return false;
    if (!path || !*path) {
        TiXmlDocument doc;
        TiXmlElement* e = WBParseText(xml, doc);
        if (!e) return false;
        if (e->ValueStr() == "WBSel")
            LoadSelElement(e);
        else if (e->ValueStr() == "WBItem")
            LoadWBElement(e);
        return true;
    }
    char *name = nullptr, *attr = nullptr, *value = nullptr;
    char* rest = ParsePath(path, &name, &attr, &value);
    uint32_t id = 0;
    if (!ComponentId(name, attr, value, "WBItem", "ID", id)) return false;
    // A trailing slash leaves an empty remainder, which is treated like a path that ends at the
    // board.
    if (rest && *rest) {
        char* next = ParsePath(rest, &name, &attr, &value);
        if (std::strcmp(name, "Doc") == 0)
            InsertWBDocNode(id, next, xml);
        else if (std::strcmp(name, "FileList") == 0)
            InsertWBFileNode(id, xml);
        return true;
    }
    TiXmlDocument doc;
    TiXmlElement* e = WBParseText(xml, doc);
    if (!e) return false;
    const std::string& n = e->ValueStr();
    // Here the path names only the board, so the element's own name decides which loader gets it.
    // In OnModifyDocNode the path decides.
    if (n == "FileList")
        LoadFileListElement(id, e);
    else if (n == "Tool")
        LoadToolElement(id, e);
    else if (n == "Rotate")
        LoadRotateElement(id, e);
    else if (n == "BkColor")
        LoadBkColorElement(id, e);
    else if (n == "Doc")
        LoadDocElement(id, e);
    return true;
}

// Adds the objects in the XML to one page, given the rest of the path after "Doc". Returns true
// only if at least one object was added.
bool CMultiWBMsgParser::InsertWBDocNode(uint32_t wbID, char* rest, char const* xml) {
    CWBController* board = m_pController->GetWBController(wbID);
    if (!board || board->GetTotalPage() < 1 || !rest) return false;
    char *name = nullptr, *attr = nullptr, *value = nullptr;
    ParsePath(rest, &name, &attr, &value);
    uint32_t pageNo = 0;
    if (!ComponentId(name, attr, value, "Page", "Id", pageNo)) return false;
    CWBPage* page = board->GetDoc().GetPage(static_cast<int32_t>(pageNo));
    if (!page) return false;
    TiXmlDocument doc;
    TiXmlElement* first = WBParseText(xml, doc);
    if (!first) return false;
    tagSIZE size{0, 0};
    board->GetDoc().GetPageSize(size);
    tagRECT area{0, 0, 0, 0};
    bool any = false;
    // The text may hold several objects side by side, so the siblings are walked too. Other
    // elements are skipped, and so is an object the page refuses.
    for (TiXmlElement* e = first; e; e = e->NextSiblingElement()) {
        if (e->ValueStr() != "Obj") continue;
        // Checked before each object, so a batch that reaches the limit is cut short and the
        // objects already added remain.
        if (page->GetObjectCount() >= kMaxPageObjects) break;
        CWBObject* o = page->AddObjElement(e);
        if (!o) continue;
        // Undoes the flip that ObjectText applied on the sending side. It has to come before the
        // rectangle is taken, or the wrong area would be repainted.
        o->TurnPointOnPageSize(size, true);
        tagRECT r;
        o->GetUpdateRect(r);
        // The rectangle is adjusted to the board's rotation, except for text objects, whose
        // rectangle is used as it is.
        if (o->GetObjType() != WBOBJ_TEXT) RotateRangleZ2A(board->GetRotationAngle(), size, r);
        // The first rectangle is taken over and later ones widen it: {10,10,20,20} and
        // {30,5,40,15} become {10,5,40,20}. The whole batch then needs a single repaint.
        if (any)
            UnionRect(area, area, r);
        else
            area = r;
        any = true;
    }
    if (any) board->UpdateWBView(area);
    return any;
}

bool CMultiWBMsgParser::InsertWBFileNode(uint32_t wbID, char const* xml) {
    TiXmlDocument doc;
    TiXmlElement* first = WBParseText(xml, doc);
    for (TiXmlElement* e = first; e; e = e->NextSiblingElement())
        if (e->ValueStr() == "File") LoadWBFileElement(wbID, e);
    // False means the text could not be parsed; entries that were skipped or refused do not change
    // the result.
    return first != nullptr;
}

bool CMultiWBMsgParser::OnModifyDocNode(char* path, char* xml) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pWriter || !m_pController || !xml || !path || !*path) return false;
    char *name = nullptr, *attr = nullptr, *value = nullptr;
    char* rest = ParsePath(path, &name, &attr, &value);
    // The selection is handled before the board check, because its path carries no ID and would be
    // rejected there.
    if (std::strcmp(name, "WBSel") == 0) {
        TiXmlDocument doc;
        TiXmlElement* e = WBParseText(xml, doc);
        if (!e) return false;
        LoadSelElement(e);
        return true;
    }
    uint32_t id = 0;
    if (!ComponentId(name, attr, value, "WBItem", "ID", id) || !rest) return false;
    char* next = ParsePath(rest, &name, &attr, &value);
    if (!name) return false;
    // Split off before the XML is parsed, since ModifyWBDocNode first resolves the page and object
    // and then parses the text itself.
    if (std::strcmp(name, "Doc") == 0) {
        ModifyWBDocNode(id, next, xml);
        return true;
    }
    TiXmlDocument doc;
    TiXmlElement* e = WBParseText(xml, doc);
    if (!e) return true;
    if (std::strcmp(name, "Tool") == 0)
        LoadToolElement(id, e);
    else if (std::strcmp(name, "Rotate") == 0)
        LoadRotateElement(id, e);
    else if (std::strcmp(name, "BkColor") == 0)
        LoadBkColorElement(id, e);
    else if (std::strcmp(name, "Indicator") == 0)
        LoadIndicatorElement(id, e);
    else if (std::strcmp(name, "Scroll") == 0)
        LoadScrollElement(id, e);
    else if (std::strcmp(name, "Action") == 0)
        LoadActionElement(id, e);
    return true;
}

// Reloads an existing object from XML and repaints both the place it left and the place it now
// takes. Objects that are not on the page are not created here.
bool CMultiWBMsgParser::ModifyWBDocNode(uint32_t wbID, char* rest, char const* xml) {
    CWBController* board = m_pController->GetWBController(wbID);
    if (!board || board->GetTotalPage() < 1 || !rest) return false;
    char *name = nullptr, *attr = nullptr, *value = nullptr;
    char* objPart = ParsePath(rest, &name, &attr, &value);
    uint32_t pageNo = 0, objId = 0;
    if (!ComponentId(name, attr, value, "Page", "Id", pageNo) || !objPart) return false;
    ParsePath(objPart, &name, &attr, &value);
    // If nothing follows the page, ParsePath leaves the name at "Page", so this test fails and a
    // page path is never taken for an object.
    if (!ComponentId(name, attr, value, "Obj", "ID", objId)) return false;
    CWBPage* page = board->GetDoc().GetPage(static_cast<int32_t>(pageNo));
    CWBObject* o = page ? page->GetObject(objId) : nullptr;
    if (!o) return false;
    TiXmlDocument doc;
    TiXmlElement* e = WBParseText(xml, doc);
    if (!e) return false;
    tagSIZE size{0, 0};
    board->GetDoc().GetPageSize(size);
    const bool text = o->GetObjType() == WBOBJ_TEXT;
    tagRECT before;
    // The old area must be read before Load replaces the object's data, or the picture at the old
    // position would not be repainted.
    o->GetUpdateRect(before);
    if (!text) RotateRangleZ2A(board->GetRotationAngle(), size, before);
    if (!o->Load(e)) return false;
    // The loaded coordinates are in the document's orientation and need the same flip as a newly
    // inserted object.
    o->TurnPointOnPageSize(size, true);
    tagRECT after;
    o->GetUpdateRect(after);
    if (!text) RotateRangleZ2A(board->GetRotationAngle(), size, after);
    tagRECT both;
    UnionRect(both, before, after);
    board->UpdateWBView(both);
    return true;
}

// Applies a deletion from the shared document. A path that ends at the board closes the board, a
// File path removes one file, and an object path removes one object. Once the board id has been
// read the result is true, even if nothing matched.
bool CMultiWBMsgParser::OnDelDocNode(char* path) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pWriter || !m_pController || !path || !*path) return false;
    char *name = nullptr, *attr = nullptr, *value = nullptr;
    char* rest = ParsePath(path, &name, &attr, &value);
    uint32_t id = 0;
    if (!ComponentId(name, attr, value, "WBItem", "ID", id)) return false;
    if (!rest || !*rest) {
        m_pController->NetCloseWB(id);
        return true;
    }
    char* next = ParsePath(rest, &name, &attr, &value);
    if (std::strcmp(name, "FileList") == 0) {
        // Removing the list as a whole removes no files; only a path that names a single Guid
        // does.
        if (!next) return true;
        ParsePath(next, &name, &attr, &value);
        GUID guid{};
        // An empty remainder leaves the name at "FileList" with null attribute and value, so the
        // pointers are tested before they are compared.
        if (name && attr && value && std::strcmp(name, "File") == 0 && std::strcmp(attr, "Guid") == 0 &&
            ZARIVUVE::GUIDFromString(value, &guid) == S_OK && m_pFileManager)
            m_pFileManager->RemoveFile(guid);
        return true;
    }
    if (std::strcmp(name, "Doc") == 0 && next) {
        char* objPart = ParsePath(next, &name, &attr, &value);
        uint32_t pageNo = 0, objId = 0;
        if (ComponentId(name, attr, value, "Page", "Id", pageNo) && objPart) {
            ParsePath(objPart, &name, &attr, &value);
            if (ComponentId(name, attr, value, "Obj", "ID", objId))
                if (CWBController* board = m_pController->GetWBController(id))
                    board->OnNetDelObject(static_cast<int32_t>(pageNo), objId);
        }
    }
    return true;
}

bool CMultiWBMsgParser::OnClearDoc() {
    if (!m_pController) return false;
    // This is the controller's OnClearWB, which acts on this side. The method of the same name in
    // this class writes deletions to the shared document instead.
    m_pController->OnClearWB();
    return true;
}
