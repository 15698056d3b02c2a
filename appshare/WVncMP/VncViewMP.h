// The viewer component "VncViewMP" (CVncViewMP): one session to the room's
// sharing relay, one viewer thread on which all protocol work runs, the
// sharing frame protocol and, once the relay accepts the view, the RFB
// connection with its window. The creator drives it through IVncViewMP on
// its own (user-interface) thread; the session manager's callback only
// posts to the viewer queue; notifications reach the creator on the viewer
// thread, never after StopView has returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "appshare/WVncMP/IVncMPMsgReader.h"
#include "appshare/WVncMP/IVncViewMP.h"
#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WMsgQueue.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThread.h"

class CVNCViewConnection;
struct FrameRequest;
class ISessionManager;
class IMemoryAllocator;

constexpr uint32_t MSGID_VNCVIEW_SESSION_EVENT = 1100;
constexpr uint32_t MSGID_VNCVIEW_CONFIG = 1101;
// A copy of the frame buffer for CopyFrame (wParam: the request).
constexpr uint32_t MSGID_VNCVIEW_COPYFRAME = 1102;

// One message of the viewer queue.
struct WBASE_MSGEX {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    uint32_t dwPostTime;
};

class CVncViewMP : public IVncViewMP,
                   public IImageGetter,
                   public FRAMEWORKSDK::CFrameUnknown,
                   public ZARIVUVE::WThread,
                   public IVncMPMsgReader {
public:
    static constexpr uint32_t kQueueCapacity = 1000;
    static constexpr uint32_t kPoolBatch = 10;
    static constexpr uint32_t kWaitMs = 2000;
    // A message that waited longer than this marks the connection busy.
    static constexpr uint32_t kBusyMs = 999;

    CVncViewMP(IUnknown* outer, IComponentFactory* factory);
    ~CVncViewMP() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    // IVncViewMP
    HRESULT Initialize(IUnknown* sessionManager, WBASE_NOTIFY const* notify) override;
    HRESULT StartView(GUID const& relayGuid, uint32_t localUserID, uint32_t remoteUserID, uint32_t checkCode,
                      uint16_t appID, char const* addrLink, VNCViewConfig const* config) override;
    HRESULT SetConfig(VNCViewConfig const* config) override;
    HRESULT GetConfig(VNCViewConfig* config) override;
    HRESULT StopView() override;
    // IImageGetter
    void* GetImage() override { return nullptr; }

    // The session manager's callback; it only posts.
    static int8_t SessionCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                  uint64_t context);
    // False when the queue is full: the message is lost.
    bool PostMessage(uint32_t id, uint64_t wParam, int64_t lParam);
    void Notify(uint32_t code, uint64_t wParam, int64_t lParam);
    // Any thread but the viewer's: a copy of the frame buffer as the viewer
    // thread has it between two messages (32-bit words 0x00RRGGBB, rows top
    // to bottom). False when no frame exists or the viewer thread does not
    // answer within `timeoutMs`.
    bool CopyFrame(std::vector<uint8_t>& pixels, int& width, int& height, uint32_t timeoutMs);
    // Whether a message posted at `postTime` and taken at `now` waited too
    // long (the busy rule; tick counts wrap).
    static bool WaitedTooLong(uint32_t postTime, uint32_t now) { return now - postTime > kBusyMs; }

    // IVncMPMsgReader
    bool OnViewRep(GUID const& relay, uint32_t, uint32_t, uint16_t result) override;
    bool OnViewBye(GUID const& relay, uint32_t, uint32_t) override;
    bool OnData(uint8_t* data, uint32_t length) override;

    uint32_t ThreadProcEx() override;

    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);
    // Replaces the millisecond clock of the busy rule (null restores it).
    static void SetClockForTesting(uint32_t (*clock)());

    // For tests: the connection, valid on the viewer thread or once it ended.
    CVNCViewConnection* connection() const { return m_pConnection.get(); }
    uint16_t sessionID() const { return m_wSessionID.load(); }
    // Updates the connection has drawn (any thread; benchmarks, tests).
    uint32_t UpdatesDrawn() const { return m_dwUpdatesDrawn.load(); }

private:
    void HandleMessage(WBASE_MSGEX* msg);
    void ProcessSessionEvent(uint32_t event, uint8_t* data, uint32_t length);
    void CloseViewSession();

    VNCViewConfig m_Config QV_GUARDED_BY(m_ConfigLock){};
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    WBASE_NOTIFY m_Notify{};
    std::atomic<bool> m_bNotify{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<uint16_t> m_wSessionID{0};
    std::atomic<uint32_t> m_dwUpdatesDrawn{0};
    GUID m_RelayGuid{};
    uint32_t m_dwLocalUserID = 0, m_dwRemoteUserID = 0, m_dwCheckCode = 0;
    uint16_t m_wAppID = 0;
    CVncMPMsgProcessor m_MsgProcessor;
    std::unique_ptr<CVNCViewConnection> m_pConnection;
    // Held from the session's creation to the frame object's binding; the
    // viewer thread takes it before it acts on a session event, so no event
    // is acted on before the binding. It guards no field.
    ZARIVUVE::WMutex m_BindLock;
    // The stored settings and the connection's existence, as GetConfig
    // reads them from the creator's thread: m_pConnection is set and cleared
    // under it, and read without it on the viewer thread, its only writer
    // while the thread runs.
    ZARIVUVE::WMutex m_ConfigLock;
    ZARIVUVE::WMsgQueue<WBASE_MSGEX> m_Queue{kQueueCapacity};
    ZARIVUVE::WElementAllocator<WBASE_MSGEX> m_Pool{kPoolBatch};
};

// The module entry of the sharing viewer.
HRESULT QVDll_AppShare(ComponentDll* table);
