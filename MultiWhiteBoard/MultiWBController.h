// The board set of one whiteboard component: up to five boards, each with
// its own board controller, kept in step with the room's whiteboard server.
// It creates, selects and closes boards, gives new boards the shared tool
// settings, routes the user interface's calls and the whiteboard file
// manager's reports to the board concerned, and tells the shared-document
// mapping what changed here.
//
// It also owns the board set's reliable session with the whiteboard server:
// the join (created, login, login reply, document request, the document in
// chunks, the selection written), the frames that follow, the notifications
// to the conference core (1 no session, 2 login refused, 3 closed or
// goodbye) and the close. Session notifications arrive on the session
// manager's thread and are only posted to the main thread, where every
// event is taken from the session manager and the stored session id is
// compared; so the created event is never lost to the race between
// CreateSession's return and its first notification. Everything else runs
// on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MultiWhiteBoard/IWMultiWBController.h"
#include "MultiWhiteBoard/IWMultiWhiteBoard.h"
#include "MultiWhiteBoard/MultiWBMsgParser.h"
#include "MultiWhiteBoard/MultiWBMsgProcessor.h"
#include "MultiWhiteBoard/WBFileManager.h"
#include "framecore/zarivuve/WNotify.h"
#include "platform/runloop/RunLoop.h"

class CWBController;
class IComponentFactory;
class IFileManager;
class IMemoryAllocator;
class ISessionManager2;
struct SESSION_EVENT;

class CMultiWBController : public IWMultiWBController,
                           public IXMLDocMsgReaderCallback,
                           public IWMultiFileNotify {
public:
    static constexpr uint32_t kSessionMsg = 200;
    static constexpr uint32_t kLocalSet = 1;
    static constexpr uint32_t kSharedSet = 2;
    static constexpr uint32_t kMayDraw = 1;
    static constexpr uint32_t kMayControl = 2;
    static constexpr uint32_t kMaySave = 4;

    CMultiWBController();
    ~CMultiWBController() override;
    CMultiWBController(CMultiWBController const&) = delete;
    CMultiWBController& operator=(CMultiWBController const&) = delete;

    // ---- the session ----
    // False without a memory allocator from the factory (no session can be
    // made then).
    bool Init(ISessionManager2* sessionManager, IComponentFactory* factory, IFileManager* fileManager,
              WBASE_NOTIFY const& notify);
    bool Create(IWMultiWBView* view, uint32_t type, GUID const* serverGuid, uint32_t userID,
                uint32_t checkCode, uint16_t appID, char const* addrLink);
    bool CreateSession(uint16_t appID, char const* addrLink);
    void Close();
    // The session's notification callback (context: the controller). Any
    // thread; it only posts.
    static int8_t OnWBMsgCallback(uint32_t message, uint64_t first, int64_t second, uint32_t third,
                                  uint64_t context);
    // Main thread: takes and handles every queued event of the session.
    void OnSessionEvents(uint16_t sessionID);
    void ProcessSessionEvent(SESSION_EVENT* event);

    // IXMLDocMsgReaderCallback.
    bool OnLoginRep(uint16_t result) override;
    bool OnBye() override;
    bool OnGetDocRep(char* document, uint32_t size) override;
    bool OnClearDoc() override;
    bool OnInsertDocNode(uint8_t first, uint8_t second, char* path, char* name, char* xml) override;
    bool OnModifyDocNode(char* path, char* xml) override;
    bool OnDelDocNode(char* path) override;

    // ---- the set ----
    void SetMaxCount(uint32_t count) { m_dwMaxCount = count; }
    void SetDocShareSetting(WBDocShareSetting const& setting) { m_DocShareSetting = setting; }
    void SetParentGuid(GUID& guid) { m_FileManager.SetParentGuid(guid); }
    CWBController* GetWBController(uint32_t wbID);
    void SetAccessMode(uint32_t mode);
    uint32_t GetAccessMode() const { return m_dwAccessMode; }
    void SetActiveWB(uint32_t wbID);
    bool NetAddWB(uint32_t wbID, wchar_t const* name, int docType);
    void NetCloseWB(uint32_t wbID);
    // The ids of the boards, in id order.
    std::vector<uint32_t> GetWBIDs() const;
    bool IsDocReceived() const { return m_bDocReceived; }
    uint16_t GetSessionID() const { return m_wSessionID; }
    uint32_t GetType() const { return m_dwType; }
    CMultiWBMsgParser& Parser() { return m_Parser; }
    CMultiWBMsgProcessor& Processor() { return m_Processor; }
    CWBFileManager& Files() { return m_FileManager; }

    // IWMultiWBController.
    int32_t GetWBDocType(uint32_t wbID) override;
    void OnClickedWBTool(uint32_t wbID, WB_DRAW_TOOLS tool) override;
    uint32_t GetWBTool(uint32_t wbID) override;
    uint32_t GetLineStyle(uint32_t wbID) override;
    void OnSetLineStyle(uint32_t wbID, WB_LINESTYLE style) override;
    int GetLineWidth(uint32_t wbID) override;
    void OnSetLineWidth(uint32_t wbID, int width) override;
    uint32_t GetLineColor(uint32_t wbID) override;
    void OnSetLineColor(uint32_t wbID, uint32_t colour) override;
    uint32_t GetFillMode(uint32_t wbID) override;
    void OnSetFillMode(uint32_t wbID, WB_FILLMODE mode) override;
    uint32_t GetBrushStyle(uint32_t wbID) override;
    void OnSetBrushStyle(uint32_t wbID, WB_BRUSHSTYLE style) override;
    uint32_t GetBrushColor(uint32_t wbID) override;
    void OnSetBrushColor(uint32_t wbID, uint32_t colour) override;
    void GetLogFont(uint32_t wbID, tagLOGFONTA& font) override;
    void OnSetLogFont(uint32_t wbID, tagLOGFONTA const& font) override;
    uint32_t GetTextColor(uint32_t wbID) override;
    void OnSetTextColor(uint32_t wbID, uint32_t colour) override;
    int GetTotalPage(uint32_t wbID) override;
    int GetCurPage(uint32_t wbID) override;
    void OnSetCurPage(uint32_t wbID, int page) override;
    bool GetBGFileGuid(uint32_t wbID, GUID& guid) override;
    char const* GetPageBGFileName(uint32_t wbID, int page) override;
    int GetCurZoom(uint32_t wbID) override;
    void OnSetCurZoom(uint32_t wbID, int zoom) override;
    bool EnableZoom(uint32_t wbID) override;
    void OnNextAnimation(uint32_t wbID) override;
    void OnRotateView(uint32_t wbID, emAngle angle) override;
    void OnSetViewBkColor(uint32_t wbID, int index) override;
    void GetScroll(uint32_t wbID, WB_CONTROL_SCROLL& scroll) override;
    void OnSetScroll(uint32_t wbID, WB_CONTROL_SCROLL& scroll) override;
    void OnDraw(uint32_t wbID, WBContext* context, tagRECT* area) override;
    void OnDraw(uint32_t wbID, int pageIndex, WBContext* context, tagRECT* area) override;
    void OnKeyDown(uint32_t wbID, uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnLButtonDown(uint32_t wbID, tagPOINT const& point) override;
    void OnLButtonUp(uint32_t wbID, tagPOINT const& point) override;
    void OnRButtonDown(uint32_t wbID, tagPOINT const& point) override;
    void OnRButtonUp(uint32_t wbID, tagPOINT const& point) override;
    void OnMouseMove(uint32_t wbID, tagPOINT const& point) override;
    void OnWndSizeChanged(uint32_t wbID, tagSIZE const& size) override;
    uint32_t GetActiveWBID() override { return m_dwActiveWBID; }
    uint32_t GetMaxWBCount() override { return m_dwMaxCount; }
    uint32_t GetControlCount() override { return static_cast<uint32_t>(m_Boards.size()); }
    void OnSelectingWB(uint32_t wbID) override;
    void OnClosingWB(uint32_t wbID) override;
    void OnClearWB() override;
    uint32_t OnOpen(wchar_t const* path, int docType) override;
    uint32_t OnOpen(WFILELISTITEM const& item) override;
    bool OnSave(uint32_t wbID, uint32_t saveType, wchar_t const* path) override;
    void OnSetFollowPage(bool follow) override;
    bool GetFollowPage() override { return m_bFollowPage; }
    WBDocShareSetting* GetDocShareSetting() override { return &m_DocShareSetting; }
    IWMultiFileManager* GetFileManager() override { return &m_FileManager; }
    void SetFileFixedFolder(wchar_t const* folder) override;
    wchar_t const* GetFileFixedFolder() override { return m_strFixedFolder.c_str(); }
    WBToolAttribInfo* GetToolAttribInfo() override { return &m_ToolAttrib; }

    // IWMultiFileNotify.
    void OnGetSubFile(uint32_t wbID, GUID const& file, uint32_t index, WSUBFILEITEM* item) override;
    void OnFileError(uint32_t wbID, GUID const& file, int8_t upload) override;
    void OnFileFinished(uint32_t wbID, GUID const& file, int8_t upload) override;
    void OnFileProgress(uint32_t wbID, GUID const& file, int8_t upload, uint32_t total,
                        uint32_t done) override;
    void OnSendFileRep(uint32_t wbID, GUID const& file, uint32_t checkCode, uint16_t appID,
                       char const* addrLink) override;

    // Board ids made here: (tick << 16) + a counter, mixed with the local
    // user so that two clients never make the same id. Never 0.
    uint32_t NewWBID();

private:
    CWBController* PrepareBoard(uint32_t wbID);
    void DropBoard(uint32_t wbID, CWBController* board);
    void OnSetToolAbbrit(CWBController* board);
    void Notify(uint32_t code);

    std::map<uint32_t, CWBController*> m_Boards;
    IFileManager* m_pFileManager = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    IComponentFactory* m_pFactory = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    IWMultiWBView* m_pView = nullptr;
    CWBFileManager m_FileManager;
    CMultiWBMsgProcessor m_Processor;
    CMultiWBMsgParser m_Parser;
    WBASE_NOTIFY m_Notify{};
    uint32_t m_dwNewWBNumber = 1;
    uint32_t m_dwActiveWBID = 0;
    uint32_t m_dwMaxCount = 5;
    uint32_t m_dwAccessMode = 0xFFFF;
    uint32_t m_dwType = kLocalSet;
    bool m_bFollowPage = true;
    bool m_bDocReceived = false;
    uint16_t m_wSessionID = 0;
    uint32_t m_dwUserID = 0;
    GUID m_guidServer{};
    uint32_t m_dwCheckCode = 0;
    uint16_t m_wAppID = 0;
    std::string m_strAddrLink;
    WBDocShareSetting m_DocShareSetting{0, 1, 0};
    std::wstring m_strFixedFolder;
    WBToolAttribInfo m_ToolAttrib;
    platform::runloop::Receiver m_Receiver;
};
