/*
 * Owns the boards through a map from id to controller: PrepareBoard makes one, DropBoard removes
 * and deletes one. Init must precede Create, because a shared set's session needs the allocator
 * Init fetches. Opening, selecting and closing here check the access mode, change map and view,
 * and tell m_Parser; NetAddWB and NetCloseWB change map and view without telling it. Session
 * events lead from login to document, after which m_bDocReceived lets a change of rights write to
 * the server. Calls that name a board look it up and fall back to a fixed result when it is gone.
 */
#include "MultiWhiteBoard/MultiWBController.h"

#include <cstring>

#include "FileManager/IFileManager.h"
#include "MultiWhiteBoard/WBController.h"
#include "MultiWhiteBoard/WBObject.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WTime.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "platform/runloop/MainThread.h"

namespace {

// One counter for all controllers in the process, so two sets making an id in the same tick still
// feed different values into it.
uint32_t g_dwWBIDBase = 1;

WBToolAttribInfo DefaultToolAttrib() {
    WBToolAttribInfo a{};
    a.nLineStyle = 0;
    a.nLineWidth = 3;
    a.dwLineColor = 0;
    a.logFont.lfHeight = -24;
    a.logFont.lfWeight = 400;
    a.logFont.lfPitchAndFamily = 0x30;
    static const char kFace[] = "\xE5\xAE\x8B\xE4\xBD\x93";
    // sizeof counts the terminating zero, so the six text bytes and the zero are copied, seven in
    // all.
    std::memcpy(a.logFont.lfFaceName, kFace, sizeof kFace);
    a.dwTextColor = 0;
    a.nFillMode = WBFILL_OUTLINE;
    a.nBrushStyle = 0;
    a.dwBrushColor = 0x0000FF00;
    // Marks that no tool was picked yet; OnSetToolAbbrit then leaves a new board's own tool alone.
    a.nTool = WBTOOL_NONE;
    return a;
}

// The last path component without what follows its last dot.
std::wstring BoardName(std::wstring const& path) {
    // "/docs/plan.v2.pdf" gives "plan.v2". A name without slash or dot comes back whole, and a
    // path ending in a slash gives an empty name.
    size_t slash = path.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name;
}

// A tool setting is kept for the boards opened later and goes to every open one.
template <class Kept, class Value, class Apply>
void KeepAndApply(Kept& kept, Value const& value, std::map<uint32_t, CWBController*> const& boards,
                  Apply apply) {
    // Stored even when no board is open, so a setting chosen beforehand still reaches the first
    // board through OnSetToolAbbrit.
    kept = value;
    for (auto const& [id, board] : boards) (board->*apply)(value);
}

}  // namespace

CMultiWBController::CMultiWBController() : m_ToolAttrib(DefaultToolAttrib()) {}

CMultiWBController::~CMultiWBController() {
    // Posted tasks hold a bare pointer to this object, so the receiver is invalidated before
    // anything they would use is torn down.
    m_Receiver.invalidate();
    Close();
    if (m_pAllocator) m_pAllocator->Release();
}

// ---------------------------------------------------------------------------
// The session

bool CMultiWBController::Init(ISessionManager2* sessionManager, IComponentFactory* factory,
                              IFileManager* fileManager, WBASE_NOTIFY const& notify) {
    QV_ASSERT_MAIN_THREAD();
    m_pSessionManager = sessionManager;
    m_pFactory = factory;
    m_pFileManager = fileManager;
    m_Notify = notify;
    // A repeated Init replaces the pointers and the notify data but keeps the allocator: one
    // reference is taken from QueryInterface and one is released in the destructor.
    if (m_pAllocator) return true;
    void* out = nullptr;
    if (!factory || FAILED(factory->QueryInterface(IID_IMemoryAllocator, &out)) || !out) return false;
    m_pAllocator = static_cast<IMemoryAllocator*>(out);
    return true;
}

// Prepares the file manager for both kinds of set and opens a session only for a shared one. The
// object id seed multiplies the user id by an odd constant modulo 2^32, which maps different users
// to different seeds; user 1 gets 2654435761 + 40503 = 2654476264.
bool CMultiWBController::Create(IWMultiWBView* view, uint32_t type, GUID const* serverGuid, uint32_t userID,
                                uint32_t checkCode, uint16_t appID, char const* addrLink) {
    QV_ASSERT_MAIN_THREAD();
    if (!view) return false;
    // Refuses a second Create only while a session exists and its document has arrived. A local
    // set has no session, so this test does not stop it.
    if (m_pView && m_bDocReceived && m_wSessionID) return false;
    m_pView = view;
    m_dwType = type;
    if (!m_FileManager.Init(type == kLocalSet, this, m_pFactory, m_pSessionManager, m_pFileManager, view,
                            &m_DocShareSetting))
        return false;
    m_dwUserID = userID;
    // Object ids of this client differ from every other client's.
    SetWBObjectIDSeed(userID * 2654435761u + 0x9E37u);
    if (type == kSharedSet) {
        if (!serverGuid || !addrLink) return false;
        m_guidServer = *serverGuid;
        m_dwCheckCode = checkCode;
        m_wAppID = appID;
        m_strAddrLink = addrLink;
        if (!CreateSession(appID, addrLink)) return false;
    }
    // A member of a shared set starts without rights and gets them by a later SetAccessMode; a
    // local set has every right bit from the start.
    SetAccessMode(type == kLocalSet ? 0xFFFF : 0);
    return true;
}

// The session manager receives this object's address as callback context. Processor and parser are
// set up after CreateSession returns, yet before any event is handled, because events wait for a
// posted task on the main thread, where this call is still running.
bool CMultiWBController::CreateSession(uint16_t appID, char const* addrLink) {
    if (!m_pSessionManager || !m_pAllocator || !addrLink) return false;
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    n.pNotifyProc = &CMultiWBController::OnWBMsgCallback;
    n.dwNotifyMsg = kSessionMsg;
    n.dwUserData = reinterpret_cast<uint64_t>(this);
    m_wSessionID = m_pSessionManager->CreateSession(addrLink, SESSIONTYPE_RELIABLE, appID, &n);
    // Id 0 means no session throughout this class, so it doubles as the failure result.
    if (m_wSessionID == 0) return false;
    m_Processor.Init(this, m_pSessionManager, m_pAllocator, m_wSessionID);
    m_Parser.Init(m_pView, this, &m_Processor, &m_FileManager);
    return true;
}

// Runs on the session manager's thread and therefore reads no member but the receiver. The session
// id travels in the low 16 bits of the second argument, and the result is 1 whether or not the
// message was ours.
int8_t CMultiWBController::OnWBMsgCallback(uint32_t message, uint64_t, int64_t second, uint32_t,
                                           uint64_t context) {
    auto* self = reinterpret_cast<CMultiWBController*>(context);
    if (message != kSessionMsg || !self) return 1;
    // No filtering here: the session id may not be stored yet.
    const auto sessionID = static_cast<uint16_t>(second);
    self->m_Receiver.post([self, sessionID] { self->OnSessionEvents(sessionID); });
    return 1;
}

// Drains the queue until GetEvent returns null, so one task may handle events announced by several
// notifications, and a later task may find nothing. The id is compared anew for each event: if
// handling one closes the session, the remaining ones are still freed but no longer processed.
void CMultiWBController::OnSessionEvents(uint16_t sessionID) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pSessionManager || sessionID == 0) return;
    while (SESSION_EVENT* e = m_pSessionManager->GetEvent(sessionID)) {
        if (sessionID == m_wSessionID) ProcessSessionEvent(e);
        m_pSessionManager->FreeEvent(sessionID, e);
    }
}

// Turns the event code into the next step: 0x1001 sends the login request, whose reply comes back
// through 0x1004, the processor and OnLoginRep. Unlisted codes are ignored. The event stays owned
// by OnSessionEvents, which frees it after this returns.
void CMultiWBController::ProcessSessionEvent(SESSION_EVENT* event) {
    switch (event->dwEvent) {
        case 0x1001:
            m_Processor.WriteLoginReq(m_dwUserID, m_dwCheckCode, m_guidServer);
            break;
        case 0x1002:
            Notify(WB_NOTIFY_CREATE_FAILED);
            break;
        case 0x1003:
            Notify(WB_NOTIFY_CLOSED);
            break;
        case 0x1004:
            m_Processor.ProcessMsg(event->pData, event->dwLength);
            break;
        case 0x1007:
            // What waited for room goes now.
            m_Processor.Flush();
            break;
        default:
            break;
    }
}

// The notice reaches the owner only when it registered a callback; with any other notify type it
// is just logged.
void CMultiWBController::Notify(uint32_t code) {
    FrameLogPrint(2, "whiteboard: session notice %u\n", code);
    if (m_Notify.nNotifyType == WBASE_NOTIFY_TYPE_CALLBACK && m_Notify.pNotifyProc)
        m_Notify.pNotifyProc(m_Notify.dwNotifyMsg, code, 0, 0, m_Notify.dwUserData);
}

// Result 0 continues the join by asking for the document. Any other result is reported and returns
// false; the session is not closed here.
bool CMultiWBController::OnLoginRep(uint16_t result) {
    if (result == 0) {
        m_Processor.WriteGetDocReq();
        return true;
    }
    Notify(WB_NOTIFY_LOGIN_REFUSED);
    return false;
}

// A goodbye before the document has arrived is accepted without a notice.
bool CMultiWBController::OnBye() {
    if (m_bDocReceived) Notify(WB_NOTIFY_CLOSED);
    return true;
}

bool CMultiWBController::OnGetDocRep(char* document, uint32_t size) {
    m_Parser.OnGetDocRep(document, size);
    // Set after the parser has taken the document in. Rights and document may come in either
    // order: if rights came first, SetAccessMode skipped the selection and it is written just
    // below; if they come later, SetAccessMode finds this flag set and sees to it.
    m_bDocReceived = true;
    // Only a member with control writes the selection; one without it
    // leaves the document as it is.
    if (m_dwType == kSharedSet && (m_dwAccessMode & kMayControl)) m_Parser.OnInitServerDoc();
    return true;
}

bool CMultiWBController::OnClearDoc() {
    return m_Parser.OnClearDoc();
}
bool CMultiWBController::OnInsertDocNode(uint8_t first, uint8_t second, char* path, char* name, char* xml) {
    return m_Parser.OnInsertDocNode(first, second, path, name, xml);
}
bool CMultiWBController::OnModifyDocNode(char* path, char* xml) {
    return m_Parser.OnModifyDocNode(path, xml);
}
bool CMultiWBController::OnDelDocNode(char* path) {
    return m_Parser.OnDelDocNode(path);
}

// Returns the set to its state before Create, while access mode, tool settings, follow flag and
// fixed folder stay. The goodbye is written first because it needs the session still open, and
// only when the document had been received.
void CMultiWBController::Close() {
    if (m_wSessionID && m_pSessionManager) {
        if (m_bDocReceived) m_Processor.WriteBye();
        m_pSessionManager->CloseSession(m_wSessionID);
    }
    // From here on, a task already posted for this session no longer matches the stored id, so it
    // cannot reach the released processor.
    m_wSessionID = 0;
    m_bDocReceived = false;
    // Boards go before the file manager and the parser, since PrepareBoard handed each board
    // pointers to both.
    for (auto& [id, board] : m_Boards) {
        board->Release();
        delete board;
    }
    m_Boards.clear();
    m_dwActiveWBID = 0;
    m_FileManager.Release();
    m_Parser.Release();
    m_pView = nullptr;
    // The next unnamed board is called "new1" again.
    m_dwNewWBNumber = 1;
    m_Processor.Release();
}

// ---------------------------------------------------------------------------
// The set

uint32_t CMultiWBController::NewWBID() {
    // The counter advances on each try, so a result of 0 or an id already in the map leads to a
    // different input next time. The user id is multiplied by an odd constant modulo 2^32, keeping
    // users distinct; user 2 contributes 198677742.
    for (;;) {
        const uint32_t id = WBObjectIDFor(ZARIVUVE::GetTickCount(), g_dwWBIDBase++, m_dwUserID * 2246822519u);
        if (id != 0 && !m_Boards.count(id)) return id;
    }
}

// Null for an unknown id. Id 0 is never in the map, so callers may look up "no active board"
// without a test of their own.
CWBController* CMultiWBController::GetWBController(uint32_t wbID) {
    auto it = m_Boards.find(wbID);
    return it == m_Boards.end() ? nullptr : it->second;
}

// A copy, so the caller can close boards while walking through it.
std::vector<uint32_t> CMultiWBController::GetWBIDs() const {
    std::vector<uint32_t> ids;
    for (auto const& [id, b] : m_Boards) ids.push_back(id);
    return ids;
}

// Makes a board with the current rights and folder but does not put it in the map; the caller does
// that or must delete it. Returns null, with nothing left behind, when the board's Init fails.
CWBController* CMultiWBController::PrepareBoard(uint32_t wbID) {
    auto* board = new CWBController();
    if (!board->Init(wbID, m_pFactory, m_pView, &m_Parser, &m_FileManager, &m_DocShareSetting, m_dwType)) {
        board->Release();
        delete board;
        return nullptr;
    }
    board->SetAccessMode(m_dwAccessMode);
    board->SetFileFixedFolder(m_strFixedFolder.c_str());
    return board;
}

// Takes the board out of the map before releasing it, so a lookup made during Release no longer
// finds it. The entry is erased only if it holds this very board. The pointer is dead afterwards,
// and the view's entry is the caller's to close.
void CMultiWBController::DropBoard(uint32_t wbID, CWBController* board) {
    auto it = m_Boards.find(wbID);
    if (it != m_Boards.end() && it->second == board) m_Boards.erase(it);
    board->Release();
    delete board;
}

// Brings a newly opened board up to the kept settings, since the setters only reach boards that
// exist when they are called.
void CMultiWBController::OnSetToolAbbrit(CWBController* board) {
    board->OnSetLineStyle(m_ToolAttrib.nLineStyle);
    board->OnSetLineWidth(m_ToolAttrib.nLineWidth);
    board->OnSetLineColor(m_ToolAttrib.dwLineColor);
    board->OnSetFillMode(m_ToolAttrib.nFillMode);
    board->OnSetBrushStyle(m_ToolAttrib.nBrushStyle);
    board->OnSetBrushColor(m_ToolAttrib.dwBrushColor);
    board->OnSetLogFont(m_ToolAttrib.logFont);
    board->OnSetTextColor(m_ToolAttrib.dwTextColor);
    if (m_ToolAttrib.nTool != WBTOOL_NONE) board->OnSetWBTool(m_ToolAttrib.nTool);
}

// Opens a file, or an empty board when path is null or empty, and returns its id, or 0 on refusal
// or failure. Each failing step undoes the earlier ones: a refused AddWB drops the board, a failed
// Open also closes the view's entry. Selection comes last, when the board has its document and
// tool settings.
uint32_t CMultiWBController::OnOpen(wchar_t const* path, int docType) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pView) return 0;
    if (m_pView->GetWBCount() >= m_dwMaxCount) {
        m_pView->MessageBox("wbnotmorethanfive", 0);
        return 0;
    }
    if (!(m_dwAccessMode & kMayControl)) return 0;
    std::wstring name;
    if (path && *path)
        name = BoardName(path);
    else
        name = L"new" + std::to_wstring(m_dwNewWBNumber++);
    const uint32_t wbID = NewWBID();
    CWBController* board = PrepareBoard(wbID);
    if (!board) return 0;
    // In the map before the view is asked: the view bridge takes the board
    // from there.
    m_Boards[wbID] = board;
    const std::string utf8 = ZARIVUVE::CutUtf8(WideToUtf8(name), 256);
    if (!m_pView->AddWB(wbID, utf8.c_str(), docType)) {
        DropBoard(wbID, board);
        return 0;
    }
    // Widened again from the shortened UTF-8 text, so the board carries the same name the view was
    // given.
    const std::wstring cut = Utf8ToWide(utf8);
    if (!board->Open(cut.c_str(), path && *path ? path : nullptr, docType)) {
        m_pView->CloseWB(wbID);
        DropBoard(wbID, board);
        return 0;
    }
    OnSetToolAbbrit(board);
    if (board->IsDocOpen()) {
        m_Parser.OnDocOpened(wbID, true);
        m_pView->UpdateDocument(wbID);
    }
    OnSelectingWB(wbID);
    return wbID;
}

// Opens a file that lies on a server. The board is made, announced and selected first and the
// transfer asked for last, because file reports are routed by board id and dropped when the board
// is not in the map.
uint32_t CMultiWBController::OnOpen(WFILELISTITEM const& item) {
    QV_ASSERT_MAIN_THREAD();
    if (!m_pView) return 0;
    if (m_pView->GetWBCount() >= m_dwMaxCount) {
        m_pView->MessageBox("wbnotmorethanfive", 0);
        return 0;
    }
    if (!(m_dwAccessMode & kMayControl)) return 0;
    // A file that is already open is selected instead of opened twice; its existing id is
    // returned.
    for (auto const& [id, b] : m_Boards) {
        GUID g{};
        b->GetBGFileGuid(g);
        if (g == item.guidFile) {
            OnSelectingWB(id);
            return id;
        }
    }
    // The name may fill all 64 places without a terminating zero, so the length is counted with a
    // limit.
    size_t n = 0;
    while (n < 64 && item.FileName[n]) ++n;
    const std::string name = ZARIVUVE::CutUtf8(WideToUtf8(std::wstring(item.FileName, n)), 256);
    const uint32_t wbID = NewWBID();
    CWBController* board = PrepareBoard(wbID);
    if (!board) return 0;
    // Both dimensions must be known for a whiteboard: 1024 by 768 gives WBDOC_WHITEBOARD, 1024 by
    // 0 gives WBDOC_WEB.
    const int docType = item.FileWidth != 0 && item.FileHeight != 0 ? WBDOC_WHITEBOARD : WBDOC_WEB;
    m_Boards[wbID] = board;
    if (!m_pView->AddWB(wbID, name.c_str(), docType)) {
        DropBoard(wbID, board);
        return 0;
    }
    if (!board->Open(item)) {
        m_pView->CloseWB(wbID);
        DropBoard(wbID, board);
        return 0;
    }
    OnSetToolAbbrit(board);
    m_Parser.OnDocOpened(wbID, false);
    m_pView->UpdateDocument(wbID);
    OnSelectingWB(wbID);
    m_FileManager.RecvFile(wbID, item.guidFile, 1, board->GetWBDocType() != WBDOC_WEB ? 1 : 0,
                           item.ServerAddrLink, item.ServerAppID, item.CheckCode);
    m_Parser.OnAddFileItem(wbID, item.guidFile, item.CheckCode, item.ServerAppID, item.ServerAddrLink);
    return wbID;
}

// Adds a board under an id made elsewhere, so 0 and ids already present are refused. It checks
// neither rights nor the board limit, and neither opens a document nor selects the board. A null
// name becomes an empty one.
bool CMultiWBController::NetAddWB(uint32_t wbID, wchar_t const* name, int docType) {
    QV_ASSERT_MAIN_THREAD();
    if (wbID == 0 || m_Boards.count(wbID)) return false;
    const std::string utf8 = WideToUtf8(name ? std::wstring(name) : std::wstring());
    CWBController* board = PrepareBoard(wbID);
    if (!board) return false;
    m_Boards[wbID] = board;
    if (!m_pView || !m_pView->AddWB(wbID, utf8.c_str(), docType)) {
        DropBoard(wbID, board);
        return false;
    }
    return true;
}

// A member without control who follows the page cannot choose a board; without following, the
// choice stays local. Only a member with control in a shared set passes it on through the parser.
void CMultiWBController::OnSelectingWB(uint32_t wbID) {
    if (!(m_dwAccessMode & kMayControl) && m_bFollowPage) return;
    SetActiveWB(wbID);
    if ((m_dwAccessMode & kMayControl) && m_dwType == kSharedSet) m_Parser.OnActiveWB(wbID);
}

// Switches the active board without checking rights or telling the parser. The old board is
// deactivated first, and the new id is stored before view and board are called, so both see it if
// they ask back. An id not in the map, 0 included, clears the selection: with 7 active, an unknown
// 9 deactivates 7 and leaves 0.
void CMultiWBController::SetActiveWB(uint32_t wbID) {
    if (wbID == m_dwActiveWBID) return;
    if (CWBController* old = GetWBController(m_dwActiveWBID)) old->Active(false);
    if (CWBController* board = GetWBController(wbID)) {
        m_dwActiveWBID = wbID;
        if (m_pView) m_pView->ActiveWB(wbID);
        board->Active(true);
    } else {
        m_dwActiveWBID = 0;
        if (m_pView) m_pView->ActiveWB(0);
    }
}

void CMultiWBController::OnClosingWB(uint32_t wbID) {
    if (!(m_dwAccessMode & kMayControl)) return;
    // Asked before CloseWB, because afterwards the view no longer has a position for this board.
    const int index = m_pView ? m_pView->GetWBIndex(wbID) : 0;
    if (m_pView) m_pView->CloseWB(wbID);
    if (CWBController* board = GetWBController(wbID)) DropBoard(wbID, board);
    if (m_dwType == kSharedSet) m_Parser.OnCloseWB(wbID);
    if (wbID == m_dwActiveWBID && m_pView) {
        const int count = static_cast<int>(m_pView->GetWBCount());
        // Picks the board that moved into the gap, or the one before it. Closing index 2 of three
        // leaves count 2 and picks 1; closing index 0 picks the new 0. Closing the only board
        // gives -1, so next is 0 and the selection is cleared.
        const int neighbour = index > count - 1 ? index - 1 : index;
        const uint32_t next = neighbour >= 0 ? m_pView->GetWBID(neighbour) : 0;
        OnSelectingWB(next);
    }
}

// Unlike OnClosingWB it needs no control right, tells the parser nothing and picks no neighbour;
// the set has no active board until one is selected.
void CMultiWBController::NetCloseWB(uint32_t wbID) {
    if (m_pView) m_pView->CloseWB(wbID);
    if (CWBController* board = GetWBController(wbID)) DropBoard(wbID, board);
    if (wbID == m_dwActiveWBID) m_dwActiveWBID = 0;
}

void CMultiWBController::OnClearWB() {
    // Reset before the boards are deleted, so the active id does not name a deleted one.
    m_dwActiveWBID = 0;
    if (m_pView) m_pView->ClearWB();
    for (auto& [id, board] : m_Boards) {
        board->Release();
        delete board;
    }
    m_Boards.clear();
}

// Stored first, so boards made later get the same rights from PrepareBoard.
void CMultiWBController::SetAccessMode(uint32_t mode) {
    m_dwAccessMode = mode;
    for (auto& [id, board] : m_Boards) board->SetAccessMode(mode);
    // The third flag is set by control or save: mode 1 gives 1,0,0, mode 4 gives 0,0,1 and mode
    // 0xFFFF gives 1,1,1.
    if (m_pView)
        m_pView->Enable(mode & kMayDraw ? 1 : 0, mode & kMayControl ? 1 : 0,
                        mode & (kMayControl | kMaySave) ? 1 : 0);
    // Control gained after the document arrived: this member now writes the selection, unless the
    // parser has already seen one, and with boards open also sends the active board's zoom and
    // page.
    if ((mode & kMayControl) && m_dwType == kSharedSet && m_bDocReceived) {
        if (!m_Parser.SelectionSeen()) m_Parser.OnInitServerDoc();
        if (!m_Boards.empty())
            m_Parser.OnModifyTool(m_dwActiveWBID, GetCurZoom(m_dwActiveWBID), GetCurPage(m_dwActiveWBID));
    }
}

// An unknown board counts as a failed save.
bool CMultiWBController::OnSave(uint32_t wbID, uint32_t saveType, wchar_t const* path) {
    CWBController* b = GetWBController(wbID);
    return b && b->Save(saveType, path);
}

// Stores the flag and tells the view; the active board stays as it is until the next selection.
void CMultiWBController::OnSetFollowPage(bool follow) {
    m_bFollowPage = follow;
    if (m_pView) m_pView->SetFollowPage(follow ? 1 : 0);
}

// Null keeps the previous folder, while an empty string replaces it.
void CMultiWBController::SetFileFixedFolder(wchar_t const* folder) {
    if (!folder) return;
    m_strFixedFolder = folder;
    for (auto& [id, board] : m_Boards) board->SetFileFixedFolder(folder);
}

// ---------------------------------------------------------------------------
// Calls that name a board

#define QV_WB_FORWARD(absent, call)           \
    CWBController* b = GetWBController(wbID); \
    if (!b) return absent;                    \
    return b->call

// The macro declares b and returns from the function, so it must be the last statement and the
// parameter must be called wbID. Its first argument is the result for a missing board.
int32_t CMultiWBController::GetWBDocType(uint32_t wbID) {
    QV_WB_FORWARD(1, GetWBDocType());
}
// The tool is kept for later boards but, unlike colours and line settings, applied only to the
// board named, even if others are open. An empty first macro argument makes a plain return.
void CMultiWBController::OnClickedWBTool(uint32_t wbID, WB_DRAW_TOOLS tool) {
    m_ToolAttrib.nTool = tool;
    QV_WB_FORWARD(, OnClickedWBTool(tool));
}
uint32_t CMultiWBController::GetWBTool(uint32_t wbID) {
    QV_WB_FORWARD(0, GetWBTool());
}
uint32_t CMultiWBController::GetLineStyle(uint32_t wbID) {
    QV_WB_FORWARD(0, GetLineStyle());
}
// The board id is unnamed because it plays no part: the style goes to all open boards.
void CMultiWBController::OnSetLineStyle(uint32_t, WB_LINESTYLE style) {
    KeepAndApply(m_ToolAttrib.nLineStyle, style, m_Boards, &CWBController::OnSetLineStyle);
}
// Reads the board and not the kept settings: a missing board gives 1, although the kept width
// starts at 3.
int CMultiWBController::GetLineWidth(uint32_t wbID) {
    QV_WB_FORWARD(1, GetLineWidth());
}
void CMultiWBController::OnSetLineWidth(uint32_t, int width) {
    KeepAndApply(m_ToolAttrib.nLineWidth, width, m_Boards, &CWBController::OnSetLineWidth);
}
uint32_t CMultiWBController::GetLineColor(uint32_t wbID) {
    QV_WB_FORWARD(0, GetLineColor());
}
void CMultiWBController::OnSetLineColor(uint32_t, uint32_t colour) {
    KeepAndApply(m_ToolAttrib.dwLineColor, colour, m_Boards, &CWBController::OnSetLineColor);
}
uint32_t CMultiWBController::GetFillMode(uint32_t wbID) {
    QV_WB_FORWARD(0, GetFillMode());
}
void CMultiWBController::OnSetFillMode(uint32_t, WB_FILLMODE mode) {
    KeepAndApply(m_ToolAttrib.nFillMode, mode, m_Boards, &CWBController::OnSetFillMode);
}
uint32_t CMultiWBController::GetBrushStyle(uint32_t wbID) {
    QV_WB_FORWARD(0, GetBrushStyle());
}
void CMultiWBController::OnSetBrushStyle(uint32_t, WB_BRUSHSTYLE style) {
    KeepAndApply(m_ToolAttrib.nBrushStyle, style, m_Boards, &CWBController::OnSetBrushStyle);
}
uint32_t CMultiWBController::GetBrushColor(uint32_t wbID) {
    QV_WB_FORWARD(0, GetBrushColor());
}
void CMultiWBController::OnSetBrushColor(uint32_t, uint32_t colour) {
    KeepAndApply(m_ToolAttrib.dwBrushColor, colour, m_Boards, &CWBController::OnSetBrushColor);
}
// Leaves the caller's font untouched when the board is missing, so it should be filled in
// beforehand.
void CMultiWBController::GetLogFont(uint32_t wbID, tagLOGFONTA& font) {
    QV_WB_FORWARD(, GetLogFont(font));
}
void CMultiWBController::OnSetLogFont(uint32_t, tagLOGFONTA const& font) {
    KeepAndApply(m_ToolAttrib.logFont, font, m_Boards, &CWBController::OnSetLogFont);
}
uint32_t CMultiWBController::GetTextColor(uint32_t wbID) {
    QV_WB_FORWARD(0, GetTextColor());
}
void CMultiWBController::OnSetTextColor(uint32_t, uint32_t colour) {
    KeepAndApply(m_ToolAttrib.dwTextColor, colour, m_Boards, &CWBController::OnSetTextColor);
}
int CMultiWBController::GetTotalPage(uint32_t wbID) {
    QV_WB_FORWARD(0, GetTotalPage());
}
int CMultiWBController::GetCurPage(uint32_t wbID) {
    QV_WB_FORWARD(0, GetCurPage());
}
void CMultiWBController::OnSetCurPage(uint32_t wbID, int page) {
    QV_WB_FORWARD(, OnSetCurPage(page));
}
bool CMultiWBController::GetBGFileGuid(uint32_t wbID, GUID& guid) {
    QV_WB_FORWARD(true, GetBGFileGuid(guid));
}
char const* CMultiWBController::GetPageBGFileName(uint32_t wbID, int page) {
    QV_WB_FORWARD(nullptr, GetPageBGFileName(page));
}
// 100 stands in for a missing board, so callers always get a usable zoom.
int CMultiWBController::GetCurZoom(uint32_t wbID) {
    QV_WB_FORWARD(100, GetCurZoom());
}
void CMultiWBController::OnSetCurZoom(uint32_t wbID, int zoom) {
    QV_WB_FORWARD(, OnSetCurZoom(zoom));
}
bool CMultiWBController::EnableZoom(uint32_t wbID) {
    QV_WB_FORWARD(false, EnableZoom());
}
void CMultiWBController::OnNextAnimation(uint32_t wbID) {
    QV_WB_FORWARD(, OnNextAnimation());
}
void CMultiWBController::OnRotateView(uint32_t wbID, emAngle angle) {
    QV_WB_FORWARD(, OnSetRotateAngle(angle));
}
void CMultiWBController::OnSetViewBkColor(uint32_t wbID, int index) {
    QV_WB_FORWARD(, SetViewBkColorIndex(index));
}
// For a missing board the caller's structure keeps what it held.
void CMultiWBController::GetScroll(uint32_t wbID, WB_CONTROL_SCROLL& scroll) {
    QV_WB_FORWARD(, GetScroll(scroll));
}
void CMultiWBController::OnSetScroll(uint32_t wbID, WB_CONTROL_SCROLL& scroll) {
    QV_WB_FORWARD(, OnSetScroll(scroll));
}
void CMultiWBController::OnDraw(uint32_t wbID, WBContext* context, tagRECT* area) {
    QV_WB_FORWARD(, OnDraw(context, area));
}
void CMultiWBController::OnDraw(uint32_t wbID, int pageIndex, WBContext* context, tagRECT* area) {
    QV_WB_FORWARD(, OnDraw(pageIndex, context, area));
}
void CMultiWBController::OnKeyDown(uint32_t wbID, uint32_t key, uint32_t repeat, uint32_t flags) {
    QV_WB_FORWARD(, OnKeyDown(key, repeat, flags));
}
void CMultiWBController::OnLButtonDown(uint32_t wbID, tagPOINT const& point) {
    QV_WB_FORWARD(, OnLButtonDown(point));
}
void CMultiWBController::OnLButtonUp(uint32_t wbID, tagPOINT const& point) {
    QV_WB_FORWARD(, OnLButtonUp(point));
}
void CMultiWBController::OnRButtonDown(uint32_t wbID, tagPOINT const& point) {
    QV_WB_FORWARD(, OnRButtonDown(point));
}
void CMultiWBController::OnRButtonUp(uint32_t wbID, tagPOINT const& point) {
    QV_WB_FORWARD(, OnRButtonUp(point));
}
void CMultiWBController::OnMouseMove(uint32_t wbID, tagPOINT const& point) {
    QV_WB_FORWARD(, OnMouseMove(point));
}
void CMultiWBController::OnWndSizeChanged(uint32_t wbID, tagSIZE const& size) {
    QV_WB_FORWARD(, OnWndSizeChanged(size));
}

// ---------------------------------------------------------------------------
// File reports

void CMultiWBController::OnGetSubFile(uint32_t wbID, GUID const& file, uint32_t index, WSUBFILEITEM* item) {
    // A transfer can outlast its board; a report for a board that is gone is dropped here, and
    // item stays unfilled.
    QV_WB_FORWARD(, OnGetSubFile(file, index, item));
}
void CMultiWBController::OnFileError(uint32_t wbID, GUID const& file, int8_t upload) {
    QV_WB_FORWARD(, OnFileError(file, upload));
}
void CMultiWBController::OnFileFinished(uint32_t wbID, GUID const& file, int8_t upload) {
    QV_WB_FORWARD(, OnFileFinished(file, upload));
}
void CMultiWBController::OnFileProgress(uint32_t wbID, GUID const& file, int8_t upload, uint32_t total,
                                        uint32_t done) {
    QV_WB_FORWARD(, OnFileProgress(file, upload, total, done));
}
// Goes to the parser instead of the board. The lookup keeps a file whose board was closed
// meanwhile from being added to the document.
void CMultiWBController::OnSendFileRep(uint32_t wbID, GUID const& file, uint32_t checkCode, uint16_t appID,
                                       char const* addrLink) {
    if (!GetWBController(wbID)) return;
    m_Parser.OnAddFileItem(wbID, file, checkCode, appID, addrLink);
}

#undef QV_WB_FORWARD
