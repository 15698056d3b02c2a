// The media server: signs clients in on their control sessions (commands
// 8701 to 8709, bare XML), hands out channel ids and check codes, asks a
// source to send once someone wants to receive it, takes the media channels
// (binary messages 1 to 6, 17, 18 on unreliable sessions over UDP or TCP)
// and relays each stream through the relay-side QoS endpoint, so that every
// receiver gets its own parity share and the sender the summary feedback.
//
// Its reader and writer are its own, written from the wire tables (the
// client's are not used), with the command ids as bare numbers, so that each
// side checks the other. What it checks: the conference GUID, the user's
// membership of the room and the check code the room login gave; that a
// client speaks only for itself (FrontUserID), asks only for sources of its
// own room and never its own; a shared medium (an audio id other than the
// microphone's 0, a video id past the camera channels) only while its user
// announces that id as its media share; channel logins by id and check code;
// data only on logged-in channels of the right kind.
//
// Threads: the service's thread runs everything; the QoS endpoints' timer
// (the QoS library's thread) only fills an outbox under its lock, which the
// service thread empties in Poll.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framecore/zarivuve/WMutex.h"
#include "localservice/MediaFaults.h"
#include "localservice/ServiceContext.h"

class TiXmlElement;

namespace LOCALSERVICE {

class MediaServer {
public:
    explicit MediaServer(ServiceContext& ctx);
    ~MediaServer();
    MediaServer(MediaServer const&) = delete;
    MediaServer& operator=(MediaServer const&) = delete;

    void OnData(Connection& conn, uint8_t const* data, size_t length);
    void OnClosed(Connection& conn);
    void Poll();
    // Milliseconds until Poll has something to do; -1 when nothing waits.
    int NextDueMs();
    // The member's announced media share changed (a user state of the room
    // server): what it no longer shares stops, receivers and source alike.
    void OnShareChanged(uint32_t roomId, uint32_t userId);

    // Inspection (tests).
    struct StreamView {
        uint32_t srcUser;
        uint8_t mediaType, mediaID;
        bool senderIn;
        size_t receivers;
        uint64_t unitsIn;
    };
    std::vector<StreamView> Streams() const;

private:
    struct Stream;
    struct Channel;
    class Relay;
    struct Outgoing {
        uint32_t due;
        uint32_t connId;
        std::string payload;
    };
    struct Timed {
        uint32_t due;
        enum class What { kBye, kKill, kEndChannel } what;
        uint32_t connId;  // the control session (bye) or the channel's
        uint32_t channelId;
    };
    using StreamKey = std::tuple<uint32_t, uint32_t, uint8_t, uint8_t>;  // room, source user, type, id

    void OnControl(Connection& conn, uint8_t const* data, size_t length);
    void OnChannel(Connection& conn, uint8_t const* data, size_t length);
    void OnChannelLogin(Connection& conn, uint8_t const* data, size_t length, std::string const& who);
    // 0 when the channel login is accepted, else the refusal and why.
    uint8_t ChannelLoginResult(Channel const* c, bool send, uint32_t code, std::string& why);
    void TakeOverChannel(Channel& c, std::string const& who);
    void BindChannel(Connection& conn, Channel& c, std::string const& who);
    void OnChannelData(Connection& conn, Channel& ch, uint8_t const* data, size_t length);
    void OnLoginReq(Connection& conn, TiXmlElement& cmd);
    void OnRecvReq(Connection& conn, TiXmlElement& cmd);
    void OnSendEnableRep(Connection& conn, TiXmlElement& cmd);
    void OnRecvPauseReq(Connection& conn, TiXmlElement& cmd);
    void SendXml(uint32_t connId, TiXmlElement& cmd);
    void SendRecvRep(uint32_t userId, Stream const& s, Channel const* ch);
    void EnableSource(Stream& s);
    void DisableSource(Stream& s);
    Channel& NewChannel(Stream& s, bool send, uint32_t owner);
    void DropChannel(uint32_t channelId, bool tellRelay);
    // A send channel its source was told to stop: it no longer belongs to
    // the stream, and its session is the client's to close (with its bye);
    // the service closes it only when that does not come in time.
    void EndSendChannel(uint32_t channelId);
    static constexpr uint32_t kEndChannelMs = 10000;
    void ChannelEnded(uint32_t connId, bool bye);
    void RemoveStream(StreamKey const& key);
    uint32_t ControlOf(uint32_t roomId, uint32_t userId) const;
    // Whether a member's source of this type and id may be relayed.
    bool MaySend(uint32_t roomId, uint32_t userId, uint8_t type, uint8_t id);
    void Forward(uint32_t toConn, std::string payload, uint32_t toUser);
    // Counts one use of a rule; false once its "@N" is spent.
    bool Use(MediaFault& f);
    void LoadFaults();
    void Flush();
    void LogShares();
    uint32_t Now();
    static constexpr uint32_t kShareLogMs = 1000;
    uint32_t m_lastShareLog = 0;

    ServiceContext& m_ctx;
    bool m_faultsLoaded = false;
    bool m_qosStarted = false;
    std::vector<MediaFault> m_faults;  // with their limits
    std::mt19937 m_rng{1089};
    uint32_t m_nextChannel = 1;
    std::map<uint32_t, uint32_t> m_burstCount;  // by receiver user

    // Control sessions: conn -> (room, user).
    struct Control {
        uint32_t roomId = 0;
        uint32_t userId = 0;
        GUID guid{};
    };
    std::map<uint32_t, Control> m_controls;
    std::map<StreamKey, std::unique_ptr<Stream>> m_streams;
    std::map<uint32_t, std::unique_ptr<Channel>> m_channels;  // by channel id
    std::map<uint32_t, uint32_t> m_channelOfConn;             // channel session -> channel id
    std::vector<Timed> m_timed;
    std::deque<std::string> m_reorderHeld;

    ZARIVUVE::WMutex m_outLock;
    std::deque<Outgoing> m_out QV_GUARDED_BY(m_outLock);
};

// The AVServer element of a room login reply for that user: the media
// server's application id, the user's check code, its address link and the
// room's media GUID (both made on first use).
void AppendMediaServer(ServiceContext& ctx, Room const& room, uint32_t userId, TiXmlElement* reply);

}  // namespace LOCALSERVICE
