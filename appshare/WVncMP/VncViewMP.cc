/*
 * Runs a remote view as one message loop on its own thread. Calls from the creator and callbacks
 * from the session manager become queued messages; ThreadProcEx pops them, HandleMessage acts on
 * them, and session data goes through m_MsgProcessor and comes back through OnViewRep, OnViewBye
 * and OnData. Initialize has to succeed before StartView, which needs the session manager.
 * m_pConnection exists only after an accepting OnViewRep, so code that uses it tests it first. The
 * end of the file registers the component and opens and closes its log.
 */
#include "appshare/WVncMP/VncViewMP.h"

#include <chrono>
#include <cstring>
#include <exception>

#include "AVCore/WVideo/WVideoApi.h"
#include "appshare/WVncMP/VNCViewConnection.h"
#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/rdr/Exception.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WTime.h"

// Shared by the thread waiting in CopyFrame and the viewer thread. Each side holds its own
// shared_ptr, so a waiter that times out can leave while a late answer still writes into live
// memory.
struct FrameRequest {
    ZARIVUVE::WMutex lock;
    ZARIVUVE::WCondition done;
    // Set for a failed copy as well, so the waiter wakes at once; ok tells the two outcomes apart.
    bool answered QV_GUARDED_BY(lock) = false;
    bool ok QV_GUARDED_BY(lock) = false;
    std::vector<uint8_t> pixels QV_GUARDED_BY(lock);
    int width QV_GUARDED_BY(lock) = 0;
    int height QV_GUARDED_BY(lock) = 0;
};

namespace {

constexpr char kVersion[] = "03.08.05.00";
uint32_t (*g_clock)() = nullptr;

// Both the stamp in PostMessage and the check in ThreadProcEx come from here, so a replaced clock
// moves both ends of the measured wait.
uint32_t now() {
    return g_clock ? g_clock() : ZARIVUVE::GetTickCount();
}

}  // namespace

void* g_hVncModule = nullptr;

void CVncViewMP::SetClockForTesting(uint32_t (*clock)()) {
    g_clock = clock;
}

CVncViewMP::CVncViewMP(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("VncViewMP", outer, factory) {
    VNCClient_GetDefaultConfig(&m_Config);
}

// StopView comes first because the viewer thread uses both interfaces and the queue. Messages
// still queued then own heap payloads for two of the ids, and the loop frees these before the
// message returns to the pool.
CVncViewMP::~CVncViewMP() {
    StopView();
    if (m_pSessionManager) m_pSessionManager->Release();
    if (m_pAllocator) m_pAllocator->Release();
    while (WBASE_MSGEX* m = m_Queue.PopMsg(0, nullptr)) {
        if (m->message == MSGID_VNCVIEW_CONFIG) delete reinterpret_cast<VNCViewConfig*>(m->wParam);
        if (m->message == MSGID_VNCVIEW_COPYFRAME)
            delete reinterpret_cast<std::shared_ptr<FrameRequest>*>(m->wParam);
        m_Pool.Free(m);
    }
}

// Leaves the three outputs untouched when it returns false.
bool CVncViewMP::CopyFrame(std::vector<uint8_t>& pixels, int& width, int& height, uint32_t timeoutMs) {
    auto request = std::make_shared<FrameRequest>();
    // The queue carries plain integers, so the shared_ptr itself is boxed on the heap. The box
    // belongs to the message once posted: HandleMessage deletes it, or the destructor does if the
    // message was never taken.
    auto* holder = new std::shared_ptr<FrameRequest>(request);
    if (!PostMessage(MSGID_VNCVIEW_COPYFRAME, reinterpret_cast<uint64_t>(holder), 0)) {
        delete holder;
        return false;
    }
    ZARIVUVE::WMutexLock hold(request->lock);
    // Fixed once, so a wake-up without an answer does not lengthen the wait: with 500 ms allowed
    // and a wake-up after 200, at most 300 remain.
    const auto deadline = ZARIVUVE::WCondition::Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!request->answered && request->done.WaitUntil(hold, deadline)) {
    }
    if (!request->answered) return false;
    if (!request->ok) return false;
    pixels = std::move(request->pixels);
    width = request->width;
    height = request->height;
    return true;
}

HRESULT CVncViewMP::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IVncViewMP) return GetComponentInterface(static_cast<IVncViewMP*>(this), out);
    if (iid == IID_IImageGetter) return GetComponentInterface(static_cast<IImageGetter*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Obtains both new interfaces before it touches the members, so a failure keeps the earlier pair
// and gives back the reference just taken. The viewer thread reads these members without a lock,
// so call this only while no view is running.
HRESULT CVncViewMP::Initialize(IUnknown* sessionManager, WBASE_NOTIFY const* notify) {
    if (!sessionManager || !notify) return E_POINTER;
    void* sessions = nullptr;
    HRESULT hr = sessionManager->QueryInterface(IID_ISessionManager, &sessions);
    if (FAILED(hr)) return hr;
    void* allocator = nullptr;
    IComponentFactory* factory = GetComponentFactory();
    hr = factory ? factory->QueryInterface(IID_IMemoryAllocator, &allocator) : E_FAIL;
    if (FAILED(hr)) {
        static_cast<ISessionManager*>(sessions)->Release();
        return hr;
    }
    if (m_pSessionManager) m_pSessionManager->Release();
    if (m_pAllocator) m_pAllocator->Release();
    m_pSessionManager = static_cast<ISessionManager*>(sessions);
    m_pAllocator = static_cast<IMemoryAllocator*>(allocator);
    m_Notify = *notify;
    return S_OK;
}

HRESULT CVncViewMP::StartView(GUID const& relayGuid, uint32_t localUserID, uint32_t remoteUserID,
                              uint32_t checkCode, uint16_t appID, char const* addrLink,
                              VNCViewConfig const* config) {
    VncMpLog("StartView LocalUserID:%d  RemoteUserID:%d\n", localUserID, remoteUserID);
    if (!addrLink || !config || !m_pSessionManager) return E_POINTER;
    m_RelayGuid = relayGuid;
    m_dwLocalUserID = localUserID;
    m_dwRemoteUserID = remoteUserID;
    m_dwCheckCode = checkCode;
    m_wAppID = appID;
    {
        ZARIVUVE::WMutexLock hold(m_ConfigLock);
        m_Config = *config;
    }
    // The session's first events wait for the binding below.
    ZARIVUVE::WMutexLock bind(m_BindLock);
    // Both flags are set before the thread starts: it tests m_bStop first, and a value left over
    // from an earlier StopView would end it immediately.
    m_bNotify = true;
    m_bStop = false;
    StartThread();
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &CVncViewMP::SessionCallback;
    notify.dwNotifyMsg = MSGID_VNCVIEW_SESSION_EVENT;
    notify.dwUserData = reinterpret_cast<uint64_t>(this);
    const uint16_t session = m_pSessionManager->CreateSession(addrLink, SESSIONTYPE_RELIABLE, appID, &notify);
    // Stored while m_BindLock is held, so the viewer thread compares the first event with the real
    // id and not with 0.
    m_wSessionID = session;
    // On this failure and the next the viewer thread is already running; StopView ends it.
    if (session == 0) return E_FAIL;
    if (!m_MsgProcessor.Init(m_pSessionManager, m_pAllocator, this, session, kVncViewerReassemblySize))
        return E_FAIL;
    return S_OK;
}

// The settings take effect when the viewer thread handles the message, so a GetConfig straight
// after this call may still return the earlier ones.
HRESULT CVncViewMP::SetConfig(VNCViewConfig const* config) {
    if (!config) return E_POINTER;
    VNCViewConfig* copy = new VNCViewConfig(*config);
    // A copy the queue does not take is freed here, not lost.
    if (!PostMessage(MSGID_VNCVIEW_CONFIG, reinterpret_cast<uint64_t>(copy), 0)) delete copy;
    return S_OK;
}

HRESULT CVncViewMP::GetConfig(VNCViewConfig* out) {
    if (!out) return E_POINTER;
    // Held across the call into the connection: StopView moves the connection out under the same
    // lock, so it cannot be destroyed while it is being read.
    ZARIVUVE::WMutexLock hold(m_ConfigLock);
    if (m_pConnection) {
        m_pConnection->GetConfig(out);
    } else {
        *out = m_Config;
    }
    return S_OK;
}

// The creator's thread and the viewer thread can both get here. The exchange hands the id to one
// of them only, so a session is closed once, and the 0 left behind makes later events for it fail
// the id check.
void CVncViewMP::CloseViewSession() {
    const uint16_t session = m_wSessionID.exchange(0);
    if (session && m_pSessionManager) m_pSessionManager->CloseSession(session);
}

// The order matters: notifications go off first, the byes need the session still open, and the
// processor and connection are torn down only after the thread that uses them has stopped.
HRESULT CVncViewMP::StopView() {
    VncMpLog("StopView\n");
    m_bNotify = false;
    if (m_wSessionID.load() != 0) {
        m_MsgProcessor.WriteViewBye(m_RelayGuid, m_dwLocalUserID, m_dwRemoteUserID);
        m_MsgProcessor.WriteViewBye(m_RelayGuid, m_dwLocalUserID, m_dwRemoteUserID);
        CloseViewSession();
    }
    m_bStop = true;
    // HandleMessage has no case for this id; it only wakes the thread from a wait of up to
    // kWaitMs. The flag is set before it, or the thread could wake, find no stop and wait again.
    PostMessage(WBASE_MSG_QUIT, 0, 0);
    StopThread();
    m_MsgProcessor.Release();
    std::unique_ptr<CVNCViewConnection> connection;
    {
        ZARIVUVE::WMutexLock hold(m_ConfigLock);
        // Moved out under the lock but closed outside it, so GetConfig is not held up by the
        // closing and falls back to m_Config.
        connection = std::move(m_pConnection);
    }
    if (connection) connection->close("Close");
    return S_OK;
}

int8_t CVncViewMP::SessionCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t,
                                   uint64_t context) {
    if (context) reinterpret_cast<CVncViewMP*>(context)->PostMessage(msgId, wParam, lParam);
    return 1;
}

// On false the message goes back to the pool, but whatever wParam points to still belongs to the
// caller, who must free it.
bool CVncViewMP::PostMessage(uint32_t id, uint64_t wParam, int64_t lParam) {
    WBASE_MSGEX* m = m_Pool.Alloc();
    if (!m) return false;
    *m = WBASE_MSGEX{id, wParam, lParam, now()};
    uint32_t count = 0;
    if (!m_Queue.PushMsg(m, &count)) {
        m_Pool.Free(m);
        return false;
    }
    return true;
}

// The code travels as the callback's fourth argument; the first is the message number the creator
// chose in Initialize.
void CVncViewMP::Notify(uint32_t code, uint64_t wParam, int64_t lParam) {
    if (!m_bNotify.load()) return;
    if (m_Notify.nNotifyType != WBASE_NOTIFY_TYPE_CALLBACK || !m_Notify.pNotifyProc) return;
    m_Notify.pNotifyProc(m_Notify.dwNotifyMsg, wParam, lParam, code, m_Notify.dwUserData);
}

// Ends on m_bStop or on an exception. After an exception nothing takes messages until a thread is
// started again, so a CopyFrame made then runs into its timeout.
uint32_t CVncViewMP::ThreadProcEx() {
    for (;;) {
        if (m_bStop.load()) {
            Notify(VNCVIEW_NOTIFY_CLOSED, 0, 0);
            return 0;
        }
        WBASE_MSGEX* msg = m_Queue.PopMsg(kWaitMs, nullptr);
        try {
            if (msg) {
                // Unsigned subtraction survives the wrap of the tick count: posted at 4294967000
                // and taken at 1000 gives 1296, which is over 999 and so busy. A wait of exactly
                // 999 is not.
                const bool busy = WaitedTooLong(msg->dwPostTime, now());
                if (m_pConnection) m_pConnection->SetBusyFlag(busy);
                HandleMessage(msg);
                m_Pool.Free(msg);
                // The calls below can throw too, and the handlers free a non-null msg; without
                // this the message would return to the pool twice.
                msg = nullptr;
                // Copied into an atomic so that UpdatesDrawn can answer on other threads without
                // touching the connection.
                if (m_pConnection) m_dwUpdatesDrawn = m_pConnection->updatesDrawn();
                // Idle work is skipped after a late message, so the loop goes straight to the next
                // one in the queue.
                if (m_pConnection && !busy) m_pConnection->OnIdle();
            } else if (m_pConnection) {
                m_pConnection->SetBusyFlag(false);
                m_pConnection->OnIdle();
                // The view's size comes from the main thread: a change that
                // no session event followed is told after a quiet wait.
                uint64_t wParam = 0;
                int64_t lParam = 0;
                if (m_pConnection->CheckViewSize(wParam, lParam))
                    Notify(VNCVIEW_NOTIFY_SIZE_CHANGED, wParam, lParam);
            }
        } catch (rdr::Exception& e) {
            if (msg) m_Pool.Free(msg);
            VncMpLog("Exception:%s.\n", e.str());
            Notify(VNCVIEW_NOTIFY_CLOSED, 0, 0);
            return 0;
        } catch (std::exception& e) {
            // Allocation failures and the like end the view the same way.
            if (msg) m_Pool.Free(msg);
            VncMpLog("Exception:%s.\n", e.what());
            Notify(VNCVIEW_NOTIFY_CLOSED, 0, 0);
            return 0;
        }
    }
}

void CVncViewMP::HandleMessage(WBASE_MSGEX* msg) {
    switch (msg->message) {
        case MSGID_VNCVIEW_CONFIG: {
            VNCViewConfig* config = reinterpret_cast<VNCViewConfig*>(msg->wParam);
            if (!config) break;
            // Frees the copy made by SetConfig even if applying it throws.
            std::unique_ptr<VNCViewConfig> owned(config);
            {
                ZARIVUVE::WMutexLock hold(m_ConfigLock);
                // Stored even without a connection, since OnViewRep gives a new connection its
                // settings from here.
                m_Config = *config;
            }
            if (m_pConnection) {
                m_pConnection->SetConfig(*config);
                m_pConnection->ApplyConfig();
            }
            break;
        }
        case MSGID_VNCVIEW_COPYFRAME: {
            std::unique_ptr<std::shared_ptr<FrameRequest>> holder(
                reinterpret_cast<std::shared_ptr<FrameRequest>*>(msg->wParam));
            if (!holder) break;
            FrameRequest& r = **holder;
            // Declared after holder and so destroyed before it: the lock is released before what
            // may be the last reference to the request goes.
            ZARIVUVE::WMutexLock hold(r.lock);
            CViewWindowMac* window = m_pConnection ? m_pConnection->window() : nullptr;
            // If there is no picture yet, ok stays false and the request is still answered below.
            if (window && window->renderingStarted() && window->frameBuffer().data()) {
                PixelBufferMac& fb = window->frameBuffer();
                r.width = fb.width();
                r.height = fb.height();
                const size_t row = static_cast<size_t>(r.width) * 4;
                r.pixels.resize(row * r.height);
                for (int y = 0; y < r.height; y++) {
                    // The stride counts pixels and may exceed the width, while the copy is packed.
                    // With width 1366 and stride 1408, row 2 is read from byte 11264 and written
                    // at byte 10928, 5464 bytes long.
                    memcpy(r.pixels.data() + row * y, fb.data() + static_cast<size_t>(y) * fb.getStride() * 4,
                           row);
                }
                r.ok = fb.getPF().bpp == 32;
            }
            r.answered = true;
            r.done.NotifyAll();
            break;
        }
        case MSGID_VNCVIEW_SESSION_EVENT: {
            // Not before StartView has bound the frame object to the session.
            { ZARIVUVE::WMutexLock bind(m_BindLock); }
            const uint16_t session = m_wSessionID.load();
            // lParam holds the id of the session that raised the event. One posted before
            // CloseViewSession but taken after it no longer matches and is dropped.
            if (msg->lParam != session) {
                VncMpLog("error,CVncViewMP::pMsg->lParam=%d, m_wSessionID=%d.\n",
                         static_cast<int>(msg->lParam), session);
                break;
            }
            // Every waiting event: the session notifies once for several.
            while (m_pSessionManager && m_wSessionID.load() == session) {
                SESSION_EVENT* event = m_pSessionManager->GetEvent(session);
                if (!event) break;
                // Returns the event to the session manager on every way out of the pass, including
                // an exception from ProcessSessionEvent.
                struct Give {
                    ISessionManager* sm;
                    uint16_t id;
                    SESSION_EVENT* ev;
                    ~Give() { sm->FreeEvent(id, ev); }
                } give{m_pSessionManager, session, event};
                if (event->wSessionID == session)
                    ProcessSessionEvent(event->dwEvent, event->pData, event->dwLength);
            }
            // Checked once after the whole batch, so several events yield at most one size
            // notification.
            uint64_t wParam = 0;
            int64_t lParam = 0;
            if (m_pConnection && m_pConnection->CheckViewSize(wParam, lParam)) {
                Notify(VNCVIEW_NOTIFY_SIZE_CHANGED, wParam, lParam);
            }
            break;
        }
        default:
            break;
    }
}

void CVncViewMP::ProcessSessionEvent(uint32_t event, uint8_t* data, uint32_t length) {
    switch (event) {
        case SESSION_EVENT_CREATED:
            // The relay's answer arrives later as session data and reaches OnViewRep through
            // m_MsgProcessor.
            m_MsgProcessor.WriteViewReq(m_RelayGuid, m_dwLocalUserID, m_dwRemoteUserID, m_dwCheckCode);
            VncMpLog("VNC view session created.\n");
            break;
        case SESSION_EVENT_CREATE_FAILED:
            // Closed before the creator is told, so a StopView made in response finds id 0 and
            // writes no bye.
            CloseViewSession();
            Notify(VNCVIEW_NOTIFY_FAILED, 0, 0);
            VncMpLog("VNC view Session Create Failed.\n");
            break;
        case SESSION_EVENT_CLOSED:
            CloseViewSession();
            VncMpLog("VNC view Session closed.\n");
            Notify(VNCVIEW_NOTIFY_CLOSED, 0, 0);
            break;
        case SESSION_EVENT_DATA:
            if (data && length) m_MsgProcessor.ProcessMsg(data, length);
            break;
        case SESSION_EVENT_WRITABLE:
            m_MsgProcessor.SendData();
            break;
        default:
            break;
    }
}

// A nonzero result is a refusal and goes to the creator in wParam, whereas a session that could
// not be created reports the same code with 0.
bool CVncViewMP::OnViewRep(GUID const&, uint32_t, uint32_t, uint16_t result) {
    if (result != 0) {
        CloseViewSession();
        VncMpLog("VNC view Login Failed.\n");
        Notify(VNCVIEW_NOTIFY_FAILED, result, 0);
        return true;
    }
    Notify(VNCVIEW_NOTIFY_STARTED, 0, 0);
    VncMpLog("VNC view Login Success.\n");
    // A repeated acceptance notifies again but keeps the connection already in place.
    if (!m_pConnection) {
        auto connection = std::make_unique<CVNCViewConnection>();
        VNCViewConfig config;
        {
            ZARIVUVE::WMutexLock hold(m_ConfigLock);
            config = m_Config;
        }
        connection->SetConfig(config);
        // Runs before the connection is stored in m_pConnection, so GetConfig never meets a
        // half-prepared one, and an exception here leaves the member null.
        connection->init(&m_MsgProcessor);
        ZARIVUVE::WMutexLock hold(m_ConfigLock);
        m_pConnection = std::move(connection);
    }
    return true;
}

// Only passes the news on; the session and the connection stay until a closing event or StopView.
bool CVncViewMP::OnViewBye(GUID const&, uint32_t, uint32_t) {
    Notify(VNCVIEW_NOTIFY_CLOSED, 0, 0);
    return true;
}

bool CVncViewMP::OnData(uint8_t* data, uint32_t length) {
    if (!m_pConnection) return false;
    return m_pConnection->OnData(data, length);
}

FRAMEWORKSDK::CFrameUnknown* CVncViewMP::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                        int* result) {
    if (!result) return nullptr;
    return CPDllNewWithFactory<CVncViewMP>(outer, factory, result);
}

// ---- the module ----

namespace {

ComponentTemplate g_ComponentTemplates_AppShare[] = {
    {"VncViewMP", &CLSID_VncViewMP, nullptr, &CVncViewMP::CreateInstance},
};

// Handed to the video library as its log function; these lines go to the framework's log, not to
// "vncmp".
void WVncLogPrintW(const wchar_t* format, ...) {
    IWLog* log = g_pFrameLog;
    if (!log) return;
    va_list ap;
    va_start(ap, format);
    log->RealPrintW2(format, ap);
    va_end(ap);
}

void PrepareModule(IComponentFactory* factory) {
    // The null test keeps a repeated call from opening a second logger over the first.
    if (factory && !g_pVncMpLog) FWInitExLogger(factory, L"vncmp", 3, 2, &g_pVncMpLog);
    WVideo_Initialize(g_hVncModule, WVncLogPrintW);
    VncMpLog("Create WncMP Component,Version = %s.\n", kVersion);
}

void ModuleUnloading(HRESULT answer) {
    if (answer == 0 && g_pVncMpLog) {
        FWReleaseExLogger(g_pVncMpLog);
        // Cleared so that later VncMpLog calls drop their lines instead of using a released
        // logger.
        g_pVncMpLog = nullptr;
    }
}

}  // namespace

HRESULT QVDll_AppShare(ComponentDll* table) {
    return CPDllModule<g_ComponentTemplates_AppShare, PrepareModule, ModuleUnloading>::Entry(table);
}
