// What every media channel shares: the channel login with its channel id
// and check code (repeated every 2,000 ms until the server answers), the
// dispatch of the channel messages, the closing byes, and the hand-over of
// samples to the data sink.
//
// Threads: the session thread runs the handlers; the login timer runs on the
// framework timer thread and reaches the object through a registry, so that
// once the timer is removed no call is running or can follow.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "AVCore/wmultiavmp/BaseSession.h"
#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "framecore/framework/TimerAllocator.h"
#include "framecore/zarivuve/WMutex.h"

namespace WMultiAVMP {

constexpr uint32_t kLoginRetryMs = 2000;
// How many byes a logged-in channel says when it stops.
constexpr int kChannelByes = 3;

class CMediaSession : public CBaseSession, public IWTimer {
public:
    CMediaSession();
    ~CMediaSession() override;

    void SetUserID(uint32_t id) { m_dwUserID = id; }
    uint32_t UserID() const { return m_dwUserID; }
    void SetMedia(uint8_t type, uint8_t id) {
        m_bMediaType = type;
        m_bMediaID = id;
    }
    uint8_t MediaType() const { return m_bMediaType; }
    uint8_t MediaID() const { return m_bMediaID; }
    void SetChannel(uint32_t channelID, uint32_t checkCode) {
        m_dwChannelID.store(channelID);
        m_dwChannelCheckCode.store(checkCode);
    }
    uint32_t ChannelID() const { return m_dwChannelID.load(); }
    void SetC2C(bool on) { m_bC2C.store(on); }
    bool C2C() const { return m_bC2C.load(); }
    // The channel's session closed under it (the server or the network):
    // nothing flows until the server offers the channel again.
    bool MediaLost() const { return m_bMediaLost.load(); }
    // Called on the channel's thread when its session closed under it, so
    // that the owner can ask for the channel again. Set before Start.
    void SetOnLost(std::function<void()> fn) { m_OnLost = std::move(fn); }

    void SetDataSink(IMediaDataSink* sink, uint32_t userData);
    void OnMediaData(uint8_t* data, uint32_t length);

    void Stop() override;
    void OnSessionCreated(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;
    void OnSessionCreatFailed(uint16_t session) override;
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t session) override;

    uint32_t OnTimer(uint32_t timerId) override;
    virtual void OnSetDataSink() {}
    virtual void OnNetQosData(uint8_t*, uint32_t) {}
    virtual void OnNetAVData(uint8_t*, uint32_t) {}
    virtual void OnLoginResult(bool loggedIn);
    virtual void SendLoginReq() {}
    // The login reply type this channel accepts: 17 for a send channel, 18
    // for a receive channel.
    virtual uint8_t LoginReplyType() const = 0;

protected:
    void RemoveLoginTimer();

    uint32_t m_dwUserID = 0;
    uint8_t m_bMediaType = 0;
    uint8_t m_bMediaID = 0;
    std::atomic<uint32_t> m_dwChannelID{0};
    std::atomic<uint32_t> m_dwChannelCheckCode{0};
    ZARIVUVE::WMutex m_SinkLock;
    IMediaDataSink* m_pDataSink QV_GUARDED_BY(m_SinkLock) = nullptr;
    uint32_t m_dwSinkUserData QV_GUARDED_BY(m_SinkLock) = 0;
    std::atomic<bool> m_bC2C{false};
    std::atomic<bool> m_bMediaLost{false};
    std::atomic<uint32_t> m_dwLoginTimer{0};
    std::function<void()> m_OnLost;
    // The framework timer thread, which alone fires the login timer.
    ZARIVUVE::WThreadChecker m_TimerThread;

private:
    static int TimerCallback(uint32_t timerId, uint64_t key);
    const uint64_t m_qwTimerKey;
};

}  // namespace WMultiAVMP
