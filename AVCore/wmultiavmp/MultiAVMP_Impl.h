// The media transport component "MultiAVMP" (IMultiAVMP.h): the control
// session with the media server, the source list with its senders, the
// receivers and the play clocks of the remote users.
//
// Threads: IMultiAVMP operations come from caller threads; the control
// session's thread runs the server's replies and messages 201/202; each
// channel has a thread of its own. The receivers lock guards the receivers
// and the clocks; the source manager's lock the sources; they are never
// held together. The send-channel lock guards the remembered SendEnables.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AVCore/avqostransfer/AVPlaySyncTime.h"
#include "AVCore/wmultiavmp/BaseSession.h"
#include "AVCore/wmultiavmp/C2CTransfer.h"
#include "AVCore/wmultiavmp/ControlCommands.h"
#include "AVCore/wmultiavmp/GlobalInterface.h"
#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "AVCore/wmultiavmp/MediaReceiver.h"
#include "AVCore/wmultiavmp/MediaSender.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

// The first port tried for the component's UDP listens, and the end.
constexpr uint16_t kUdpListenFirstPort = 10000;
constexpr uint16_t kUdpListenEndPort = 20000;
// Listen attempts per media type: ports that fail are usually all taken by
// one cause (no network), so the search stops early.
constexpr int kUdpListenTries = 64;

struct SendChannelInfo {
    uint8_t mediaType;
    uint8_t mediaID;
    uint32_t channelID;
    uint32_t checkCode;
};

class CMultiAVMP_Impl : public IMultiAVMP,
                        public FRAMEWORKSDK::CFrameUnknown,
                        public CBaseSession,
                        public IC2CTransferNotify {
public:
    CMultiAVMP_Impl(IUnknown* outer, IComponentFactory* factory);
    ~CMultiAVMP_Impl() override;
    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    // IMultiAVMP.
    HRESULT Initialize(IUnknown* audioDevice, IUnknown* remoteRenderManager,
                       IUnknown* sessionManager) override;
    HRESULT Login(GUID const& confGuid, uint32_t localUserID, uint32_t checkCode, uint16_t appID,
                  char const* serverAddrLink, WBASE_NOTIFY* notify) override;
    HRESULT Logout() override;
    HRESULT AddSource(uint8_t mediaType, uint8_t mediaID, IUnknown* source) override;
    HRESULT RemoveSource(uint8_t mediaType, uint8_t mediaID) override;
    HRESULT RemoveAllSource() override;
    HRESULT EnableAutoAdjust(uint8_t mediaType, uint8_t mediaID, bool enable) override;
    HRESULT SetVideoSourceMaxParam(uint8_t mediaID, VideoMaxParam const* param) override;
    HRESULT EnableSend(uint8_t mediaType, uint8_t mediaID, bool enable) override;
    HRESULT StartRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID,
                           uint32_t sinkID) override;
    HRESULT StopRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID) override;
    HRESULT PauseRecvMedia(uint32_t remoteUserID, uint8_t mediaType, uint8_t mediaID, bool pause) override;
    HRESULT SetDataSink(uint32_t userID, uint32_t userData, uint8_t mediaType, uint8_t mediaID,
                        IMediaDataSink* sink) override;
    HRESULT GetMixerUserID(uint32_t& id) override;
    HRESULT GetQosState(MULTIAV_QOSSTATE* state) override;
    HRESULT EnableReuseUdpPort(bool enable) override;

    // The control session (CBaseSession).
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionReconnecting(uint16_t session) override;
    void OnSessionCreated(uint16_t session) override;
    void OnSessionCreatFailed(uint16_t session) override;
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;
    void ProcessMessage(uint32_t id, uint64_t wParam, int64_t lParam) override;

    // IC2CTransferNotify.
    HRESULT OnRecvFromC2C(uint32_t userID, uint8_t mediaType, uint8_t mediaID, bool receiving) override;
    HRESULT OnSendToC2C(uint32_t userID, uint8_t mediaType, uint8_t mediaID, bool sending) override;
    HRESULT OnResData(uint32_t userID, uint8_t mediaType, uint8_t mediaID, uint8_t* data,
                      uint16_t length) override;

    // Inspection (the driver, tests).
    bool ControlLost() const { return m_bControlLost.load(); }
    struct ReceiverView {
        uint32_t userID;
        uint8_t mediaType, mediaID;
        bool loggedIn, mediaLost;
        uint64_t samples;
        uint32_t plr, fplr;
        // Now minus the user's play clock (the capture tick of what plays),
        // -1 before the clock was first set.
        int64_t playAge;
    };
    std::vector<ReceiverView> Receivers();

private:
    void LoginOk();
    void Notify(uint64_t wParam);
    void OnLoginRep(LoginRep const& r, uint16_t session);
    void OnRecvRep(RecvRep const& r, uint16_t session);
    void OnSendEnable(SendEnable const& r, uint16_t session);
    void OnRecvPauseRep(RecvPauseRep const& r, uint16_t session);
    CMediaReceiver* FindReceiver(uint32_t userID, uint8_t mediaType, uint8_t mediaID)
        QV_REQUIRES(m_ReceiversLock);
    uint32_t ListenFor(uint8_t mediaType) const;
    bool StartSender(CMediaSender& sender);
    void ClearReceivers();
    void ClearClocks();
    void OnChannelLost(uint32_t user, uint8_t mediaType, uint8_t mediaID);

    GUID m_ConfGuid{};
    std::atomic<uint32_t> m_dwLocalUserID{0};
    uint32_t m_dwCheckCode = 0;
    CGlobalInterface m_GlobalInterface;
    CSourceManager m_SourceManager;
    ZARIVUVE::WMutex m_SinkLock;
    IMediaDataSink* m_pDefaultSink QV_GUARDED_BY(m_SinkLock) = nullptr;
    uint32_t m_dwDefaultSinkData QV_GUARDED_BY(m_SinkLock) = 0;
    WBASE_NOTIFY m_LoginNotify{};
    std::atomic<bool> m_bReuseUdpPort{true};
    // Written by Login and Logout, read by the control thread's reopening.
    std::atomic<uint32_t> m_dwAudioUdpListen{0};
    std::atomic<uint32_t> m_dwVideoUdpListen{0};
    // Set from the start of a logout to the next login: a send channel lost
    // meanwhile is not opened again.
    std::atomic<bool> m_bLoggingOut{false};
    ZARIVUVE::WLock m_ReceiversLock;
    std::vector<std::unique_ptr<CMediaReceiver>> m_Receivers QV_GUARDED_BY(m_ReceiversLock);
    std::map<uint32_t, std::unique_ptr<AVQOS_TRANSFER::CAVPlaySyncTime>> m_SyncTimes
        QV_GUARDED_BY(m_ReceiversLock);
    std::string m_strAddrLinkRaw;
    std::string m_strFilteredLink;
    uint16_t m_wServerAppID = 0;
    ZARIVUVE::WMutex m_SendChannelLock;
    std::vector<SendChannelInfo> m_SendChannels QV_GUARDED_BY(m_SendChannelLock);
    std::atomic<uint32_t> m_dwMixerUserID{0};
    // Set by an accepted login, cleared at logout and by a refusal.
    std::atomic<bool> m_bLoginOk{false};
    std::atomic<bool> m_bControlLost{false};
    ZARIVUVE::WMutex m_CallLock;  // the IMultiAVMP operations that start or stop sessions
};

}  // namespace WMultiAVMP
