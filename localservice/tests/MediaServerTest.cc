// The media server's checks, driven with raw control texts and channel
// messages over fake endpoints: who may sign in, what a client may ask for,
// which channel logins are taken, and the channels it opens and closes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AVCore/avqostransfer/QosClock.h"
#include "framecore/zarivuve/WGuid.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

constexpr uint16_t kMediaPort = 21095;
constexpr uint16_t kMediaApp = 51;

// The relay's QoS library keeps its log and settings below HOME: a folder
// of the test's own.
struct OwnHome {
    OwnHome() {
        char tmpl[] = "/tmp/qv-media-server-XXXXXX";
        if (mkdtemp(tmpl)) dir = tmpl;
        setenv("HOME", dir.c_str(), 1);
    }
    ~OwnHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

// The relay's QoS library reads this tick: it moves only when a test moves
// it (the library's timer still ticks every real second).
std::atomic<uint32_t> g_qosTick{1000000};
struct QosTicks {
    QosTicks() {
        AVQOS_TRANSFER::QosSetTickSource([] { return g_qosTick.load(); });
    }
    ~QosTicks() { AVQOS_TRANSFER::QosSetTickSource(nullptr); }
};

class Media : public ::testing::Test {
protected:
    Media() { h.service.SetMediaPort(kMediaPort); }
    OwnHome home;
    QosTicks qosTicks;
    // The control texts the connection got since the last call (payloads
    // are the bare text).
    std::vector<std::string> Texts(uint32_t conn) {
        auto& raw = h.Endpoint(conn).raw;
        std::vector<std::string> out(raw.begin() + static_cast<long>(taken[conn]), raw.end());
        taken[conn] = raw.size();
        return out;
    }
    std::string Login(uint32_t room, uint32_t user, int64_t code, GUID const* guid = nullptr) {
        GUID g = guid ? *guid : h.service.State().mediaGuids[room];
        return "<cmd id=\"8701\"><Guid val=\"" + ZARIVUVE::GuidToString(g) + "\"/><FrontUserID val=\"" +
               std::to_string(user) + "\"/><CheckCode val=\"" + std::to_string(static_cast<int32_t>(code)) +
               "\"/></cmd>";
    }
    uint32_t Code(uint32_t room, uint32_t user) {
        return h.service.State().mediaCheckCodes[ServiceState::TicketKey(room, user)];
    }
    // Signs in on a new control session; the connection.
    uint32_t SignIn(uint32_t user) {
        const uint32_t c = h.Connect(kMediaApp, kMediaPort);
        h.FeedPayload(c, Login(1001, user, Code(1001, user)));
        // The reply; what follows it (a SendEnable) is left for the caller.
        auto const& raw = h.Endpoint(c).raw;
        EXPECT_FALSE(raw.empty());
        if (!raw.empty()) {
            EXPECT_EQ(ValueOf(raw[0], "Result"), "0") << raw[0];
        }
        taken[c] = raw.empty() ? 0 : 1;
        return c;
    }
    static std::string RecvReq(int recv, int type, uint32_t self, uint32_t src, int media = 0) {
        return "<cmd id=\"8703\"><Recv val=\"" + std::to_string(recv) + "\"/><MediaType val=\"" +
               std::to_string(type) + "\"/><MediaID val=\"" + std::to_string(media) +
               "\"/><FrontUserID val=\"" + std::to_string(self) + "\"/><SrcUserID val=\"" +
               std::to_string(src) + "\"/></cmd>";
    }
    // A user state announcing a media share, on the room session.
    static std::string Share(uint32_t user, int audio, int video) {
        return "<cmd id=\"6509\"><UserID val=\"" + std::to_string(user) + "\"/><AudioShareID val=\"" +
               std::to_string(audio) + "\"/><VideoShareID val=\"" + std::to_string(video) + "\"/></cmd>";
    }
    bool Streaming(uint32_t src, uint8_t type, uint8_t media) {
        for (auto const& s : h.service.Media().Streams())
            if (s.srcUser == src && s.mediaType == type && s.mediaID == media) return true;
        return false;
    }
    bool Logged(std::string const& part) {
        for (auto const& l : h.logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    static std::string ChannelLogin(uint8_t type, uint32_t id, uint32_t code) {
        std::string m(10, '\0');
        m[0] = static_cast<char>(type);
        for (int i = 0; i < 4; ++i) {
            m[2 + i] = static_cast<char>(id >> (24 - 8 * i));
            m[6 + i] = static_cast<char>(code >> (24 - 8 * i));
        }
        return m;
    }
    static uint32_t Field(std::string const& text, char const* name) {
        return static_cast<uint32_t>(std::stoll(ValueOf(text, name)));
    }

    Harness h;
    std::map<uint32_t, size_t> taken;
};

TEST_F(Media, SignInNeedsTheRoomsConferenceTheMembersCodeAndPresence) {
    h.EnterRoom("alice", "alice-pw", 1001);
    const uint32_t code = Code(1001, 1001);
    ASSERT_NE(code, 0u);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const struct {
        std::string text;
        std::string result;
    } rows[] = {
        {Login(1001, 1001, code + 1), "5"},                           // wrong check code
        {Login(1001, 1002, code), "4"},                               // bob is not in the room
        {Login(1001, 1001, code, &other), "3"},                       // no room has that conference
        {"<cmd id=\"8701\"><FrontUserID val=\"1001\"/></cmd>", "2"},  // fields missing
        {Login(1001, 1001, code), "0"},
    };
    for (auto const& r : rows) {
        const uint32_t c = h.Connect(kMediaApp, kMediaPort);
        ASSERT_NE(c, 0u);
        h.FeedPayload(c, r.text);
        auto t = Texts(c);
        ASSERT_EQ(t.size(), 1u) << r.text;
        EXPECT_EQ(ValueOf(t[0], "Result"), r.result) << r.text;
    }
    // Commands before a sign-in are not taken.
    const uint32_t c = h.Connect(kMediaApp, kMediaPort);
    h.FeedPayload(c, RecvReq(1, 2, 1001, 1002));
    EXPECT_TRUE(Texts(c).empty());
}

TEST_F(Media, ReceiversAskOnlyForOthersInTheirRoomAndTheSourceIsAskedToSend) {
    h.EnterRoom("alice", "alice-pw", 1001);
    h.EnterRoom("bob", "bob-pw", 1001);
    const uint32_t a = SignIn(1001);
    const uint32_t b = SignIn(1002);
    // Speaking for someone else, or asking for one's own media: no channel.
    h.FeedPayload(a, RecvReq(1, 2, 1002, 1002));
    EXPECT_TRUE(Texts(a).empty());
    h.FeedPayload(a, RecvReq(1, 2, 1001, 1001));
    auto own = Texts(a);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(ValueOf(own[0], "Recv"), "0");
    h.FeedPayload(a, RecvReq(1, 2, 1001, 1003));  // carol is not in the room
    auto absent = Texts(a);
    ASSERT_EQ(absent.size(), 1u);
    EXPECT_EQ(ValueOf(absent[0], "Recv"), "0");

    h.FeedPayload(a, RecvReq(1, 2, 1001, 1002));
    auto rep = Texts(a);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(ValueOf(rep[0], "Recv"), "1");
    const uint32_t rxId = Field(rep[0], "ChannelID"), rxCode = Field(rep[0], "ChannelCheckCode");
    auto enable = Texts(b);
    ASSERT_EQ(enable.size(), 1u);
    EXPECT_NE(enable[0].find("<cmd id=\"8705\""), std::string::npos) << enable[0];
    EXPECT_EQ(ValueOf(enable[0], "Send"), "1");
    const uint32_t txId = Field(enable[0], "ChannelID"), txCode = Field(enable[0], "ChannelCheckCode");
    EXPECT_NE(txId, rxId);

    // Channel logins: the right kind with the right code only.
    const struct {
        std::string message;
        std::string reply;
    } logins[] = {
        {ChannelLogin(2, rxId, rxCode + 1), std::string("\x12\x01\x00\x00\x00\x00", 6)},
        {ChannelLogin(1, rxId, rxCode), std::string("\x11\x01\x00\x00\x00\x00", 6)},
        {ChannelLogin(2, rxId, rxCode), std::string("\x12\x00\x00\x00\x00\x00", 6)},
    };
    for (auto const& row : logins) {
        const uint32_t ch = h.Connect(kMediaApp, kMediaPort);
        h.FeedPayload(ch, row.message);
        ASSERT_EQ(h.Endpoint(ch).raw.size(), 1u);
        EXPECT_EQ(h.Endpoint(ch).raw[0], row.reply);
    }
    const uint32_t tx = h.Connect(kMediaApp, kMediaPort);
    h.FeedPayload(tx, ChannelLogin(1, txId, txCode));
    ASSERT_EQ(h.Endpoint(tx).raw.size(), 1u);
    EXPECT_EQ(h.Endpoint(tx).raw[0], std::string("\x11\x00\x00\x00\x00\x00", 6));
    // A new session with the channel's code takes it over (the client lost
    // the old one); one without the code does not.
    const uint32_t stranger1 = h.Connect(kMediaApp, kMediaPort);
    h.FeedPayload(stranger1, ChannelLogin(1, txId, txCode ^ 1));
    EXPECT_EQ(h.Endpoint(stranger1).raw[0], std::string("\x11\x01\x00\x00\x00\x00", 6));
    EXPECT_FALSE(h.Endpoint(tx).closed);
    const uint32_t again = h.Connect(kMediaApp, kMediaPort);
    h.FeedPayload(again, ChannelLogin(1, txId, txCode));
    EXPECT_EQ(h.Endpoint(again).raw[0], std::string("\x11\x00\x00\x00\x00\x00", 6));
    EXPECT_TRUE(h.Endpoint(tx).closed);
    // Data before a login, or of the wrong kind, goes nowhere.
    const uint32_t stranger = h.Connect(kMediaApp, kMediaPort);
    h.FeedPayload(stranger, std::string("\x05\x11\x17\x00\x00", 5));
    EXPECT_TRUE(h.Endpoint(stranger).raw.empty());

    // The last receiver gone: the source is told to stop, naming the
    // channel; closing it is the source's own doing (a close now would
    // reach it before the Send 0 and look like a lost channel).
    h.FeedPayload(a, RecvReq(0, 2, 1001, 1002));
    auto stop = Texts(b);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(ValueOf(stop[0], "Send"), "0");
    EXPECT_EQ(Field(stop[0], "ChannelID"), txId);
    EXPECT_EQ(Field(stop[0], "ChannelCheckCode"), txCode);
    EXPECT_FALSE(h.Endpoint(again).closed);
    EXPECT_FALSE(Streaming(1002, 2, 0));
    // Its data is relayed no more; its bye ends it.
    h.FeedPayload(again, std::string("\x04\x00", 2));
    EXPECT_TRUE(h.Endpoint(again).closed);
}

// Audio data units as a sending client writes them (K 8, R 6, one FEC frame
// of 60 bytes each), and state units as a receiving client writes them,
// each in its channel message.
std::string AudioUnit(uint16_t seq, uint32_t frame) {
    std::string m(1 + 4 + 2 + 60, '\0');
    m[0] = 5;
    m[1] = 0x11;                     // data unit, one frame
    m[2] = static_cast<char>(0x57);  // K - 1 = 7, R - 1 = 5
    m[3] = static_cast<char>(seq);
    m[4] = static_cast<char>(seq >> 8);
    const uint16_t fec = static_cast<uint16_t>(((frame / 8) % 1024) | ((frame % 8) << 11));
    m[5] = static_cast<char>(fec);
    m[6] = static_cast<char>(fec >> 8);
    for (size_t i = 7; i < m.size(); ++i) m[i] = static_cast<char>(frame + i);
    return m;
}
std::string StateUnit(uint8_t plr, uint8_t pld, uint8_t fplr, uint16_t seq) {
    std::string m(1 + 14, '\0');
    m[0] = 6;
    m[1] = 2;
    m[2] = static_cast<char>(plr);
    m[3] = static_cast<char>(pld);
    m[4] = static_cast<char>(fplr);
    m[11] = 64;  // bitrate
    m[13] = static_cast<char>(seq);
    m[14] = static_cast<char>(seq >> 8);
    return m;
}

// One listener floods the relay with plausible loss reports (forty in two
// seconds, plr 20, fplr 30). The relay takes what a receiving client would
// send, one a feedback period; that listener's own parity share follows
// it, and neither the other listener's share nor the sender's feedback
// (which sets the sender's K for everyone) moves.
TEST_F(Media, ALossReportFloodChangesOnlyTheFloodersOwnShare) {
    h.EnterRoom("alice", "alice-pw", 1001);
    h.EnterRoom("bob", "bob-pw", 1001);
    h.EnterRoom("carol", "carol-pw", 1001);
    const uint32_t a = SignIn(1001);
    const uint32_t b = SignIn(1002);
    const uint32_t c = SignIn(1003);
    auto receive = [&](uint32_t control, uint32_t user) {
        h.FeedPayload(control, RecvReq(1, 1, user, 1001));
        auto rep = Texts(control);
        EXPECT_EQ(rep.size(), 1u);
        const uint32_t ch = h.Connect(kMediaApp, kMediaPort);
        h.FeedPayload(ch,
                      ChannelLogin(2, Field(rep.at(0), "ChannelID"), Field(rep.at(0), "ChannelCheckCode")));
        EXPECT_EQ(h.Endpoint(ch).raw.at(0), std::string("\x12\x00\x00\x00\x00\x00", 6));
        return ch;
    };
    const uint32_t bobRx = receive(b, 1002);
    const uint32_t carolRx = receive(c, 1003);
    auto enable = Texts(a);
    ASSERT_EQ(enable.size(), 1u);
    const uint32_t tx = h.Connect(kMediaApp, kMediaPort);
    h.FeedPayload(tx, ChannelLogin(1, Field(enable[0], "ChannelID"), Field(enable[0], "ChannelCheckCode")));
    ASSERT_EQ(h.Endpoint(tx).raw.at(0), std::string("\x11\x00\x00\x00\x00\x00", 6));

    uint16_t seq = 0;
    uint32_t frame = 0;
    auto sendAudio = [&](int units) {
        for (int i = 0; i < units; ++i) {
            h.FeedPayload(tx, AudioUnit(seq++, frame++));
            g_qosTick += 40;
        }
    };
    // The R of the last unit forwarded to a listener, from its header.
    auto lastR = [&](uint32_t rx) {
        auto const& raw = h.Endpoint(rx).raw;
        for (auto it = raw.rbegin(); it != raw.rend(); ++it)
            if (it->size() > 3 && (*it)[0] == 5) return ((static_cast<uint8_t>((*it)[2]) >> 4) & 0x0F) + 1;
        return 0;
    };
    sendAudio(60);
    EXPECT_EQ(lastR(carolRx), 6);
    EXPECT_EQ(lastR(bobRx), 6);

    h.FeedPayload(carolRx, StateUnit(0, 0, 0, 7));
    h.FeedPayload(bobRx, StateUnit(20, 10, 30, 100));
    for (uint16_t q = 101; q < 140; ++q) {
        g_qosTick += 50;
        h.FeedPayload(bobRx, StateUnit(50, 10, 30, q));
    }
    h.Advance(1000);  // the relay's shares are logged once a second
    EXPECT_TRUE(Logged("media relay: audio of user 1001 to user 1002 R=8 plr=20 fplr=30"))
        << "the first report only";
    sendAudio(60);
    EXPECT_EQ(lastR(carolRx), 6) << "the other listener's share";
    EXPECT_EQ(lastR(bobRx), 8);

    // The sender's feedback, at the relay's next tick.
    const size_t before = h.Endpoint(tx).raw.size();
    std::string feedback;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (feedback.empty() && std::chrono::steady_clock::now() < until) {
        h.Advance(0);
        auto const& raw = h.Endpoint(tx).raw;
        for (size_t i = before; i < raw.size(); ++i)
            if (raw[i].size() == 15 && raw[i][0] == 6 && raw[i][1] == 2) feedback = raw[i];
        if (feedback.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(feedback.size(), 15u) << "no feedback reached the sender";
    EXPECT_EQ(static_cast<uint8_t>(feedback[9]), 2) << "bc: both listeners";
    EXPECT_EQ(static_cast<uint8_t>(feedback[5]), 0) << "bovr";
    EXPECT_EQ(static_cast<uint8_t>(feedback[6]), 0) << "bplr";
    EXPECT_EQ(static_cast<uint8_t>(feedback[7]), 0) << "bpld";
    EXPECT_EQ(static_cast<uint8_t>(feedback[8]), 0) << "bfplr";
}

// A source told to stop that never says bye: its channel is closed after a
// while, and it cannot log that channel in again in the meantime.
TEST_F(Media, AStoppedSendChannelWithoutAByeIsClosedLater) {
    h.EnterRoom("alice", "alice-pw", 1001);
    h.EnterRoom("bob", "bob-pw", 1001);
    const uint32_t a = SignIn(1001);
    const uint32_t b = SignIn(1002);
    h.FeedPayload(a, RecvReq(1, 1, 1001, 1002));
    Texts(a);
    auto enable = Texts(b);
    ASSERT_EQ(enable.size(), 1u);
    const uint32_t txId = Field(enable[0], "ChannelID"), txCode = Field(enable[0], "ChannelCheckCode");
    const uint32_t tx = h.Connect(kMediaApp, kMediaPort);
    h.FeedPayload(tx, ChannelLogin(1, txId, txCode));
    ASSERT_EQ(h.Endpoint(tx).raw.at(0), std::string("\x11\x00\x00\x00\x00\x00", 6));
    h.FeedPayload(a, RecvReq(0, 1, 1001, 1002));
    ASSERT_EQ(ValueOf(Texts(b).at(0), "Send"), "0");
    const uint32_t late = h.Connect(kMediaApp, kMediaPort);
    h.FeedPayload(late, ChannelLogin(1, txId, txCode));
    EXPECT_EQ(h.Endpoint(late).raw.at(0), std::string("\x11\x01\x00\x00\x00\x00", 6));
    EXPECT_FALSE(h.Endpoint(tx).closed);
    h.Advance(9000);
    EXPECT_FALSE(h.Endpoint(tx).closed);
    h.Advance(1000);
    EXPECT_TRUE(h.Endpoint(tx).closed);
    EXPECT_TRUE(Logged("said no bye in time; closed"));
}

TEST_F(Media, ASourceThatSignsInLaterIsAskedThenAndPausesAreAnswered) {
    h.EnterRoom("alice", "alice-pw", 1001);
    h.EnterRoom("bob", "bob-pw", 1001);
    const uint32_t a = SignIn(1001);
    h.FeedPayload(a, RecvReq(1, 1, 1001, 1002));
    ASSERT_EQ(ValueOf(Texts(a).at(0), "Recv"), "1");
    const uint32_t b = SignIn(1002);
    auto enable = Texts(b);
    ASSERT_EQ(enable.size(), 1u);
    EXPECT_EQ(ValueOf(enable[0], "MediaType"), "1");
    h.FeedPayload(a,
                  "<cmd id=\"8707\"><Pause val=\"1\"/><MediaType val=\"1\"/><MediaID val=\"0\"/><FrontUserID "
                  "val=\"1001\"/><SrcUserID val=\"1002\"/></cmd>");
    auto paused = Texts(a);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_NE(paused[0].find("<cmd id=\"8708\""), std::string::npos);
    EXPECT_EQ(ValueOf(paused[0], "Result"), "0");
    // The source leaves the media server: its receiver waits; it comes back
    // and is asked again.
    h.PeerClosed(b);
    const uint32_t b2 = SignIn(1002);
    auto again = Texts(b2);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(ValueOf(again[0], "Send"), "1");
}

TEST_F(Media, ASharedMediumIsRelayedOnlyWhileItsUserAnnouncesIt) {
    h.EnterRoom("alice", "alice-pw", 1001);
    const uint32_t bobRoom = h.EnterRoom("bob", "bob-pw", 1001);
    const uint32_t carolRoom = h.EnterRoom("carol", "carol-pw", 1001);
    const uint32_t a = SignIn(1001);
    const uint32_t b = SignIn(1002);
    // What alice asks of bob: {type, id, given}.
    struct Ask {
        int type, media;
        char const* recv;
    };
    auto ask = [&](std::vector<Ask> const& rows, char const* when) {
        for (auto const& r : rows) {
            h.FeedPayload(a, RecvReq(1, r.type, 1001, 1002, r.media));
            auto rep = Texts(a);
            ASSERT_EQ(rep.size(), 1u) << when << " type " << r.type << " id " << r.media;
            EXPECT_EQ(ValueOf(rep[0], "Recv"), r.recv) << when << " type " << r.type << " id " << r.media;
        }
    };
    // The microphone and the camera channels are a member's own; nothing is
    // shared yet.
    ask({{1, 0, "1"}, {2, 5, "1"}, {1, 7, "0"}, {2, 9, "0"}, {2, 6, "0"}}, "before the share");
    EXPECT_TRUE(Logged("asks for video 9 of user 1002, which that user does not share; refused"));
    // Carol cannot announce a share for bob (she is not the chair).
    h.Feed(carolRoom, Share(1002, 7, 9));
    ask({{1, 7, "0"}}, "after another user's announcement");
    Texts(b);

    h.Feed(bobRoom, Share(1002, 7, 9));
    ask({{1, 7, "1"}, {2, 9, "1"}, {1, 8, "0"}, {2, 7, "0"}}, "while shared");
    auto enables = Texts(b);
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(ValueOf(enables[0], "MediaID"), "7");
    EXPECT_EQ(ValueOf(enables[1], "MediaID"), "9");
    EXPECT_TRUE(Streaming(1002, 1, 7));

    // Bob shares video only now: the audio stops, source told, the video stays.
    h.Feed(bobRoom, Share(1002, 0, 9));
    auto stop = Texts(b);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(ValueOf(stop[0], "MediaID"), "7");
    EXPECT_EQ(ValueOf(stop[0], "Send"), "0");
    EXPECT_FALSE(Streaming(1002, 1, 7));
    EXPECT_TRUE(Streaming(1002, 2, 9));
    EXPECT_TRUE(Logged("media share of user 1002 ended: audio 7 no longer relayed"));
    ask({{1, 7, "0"}}, "after the audio stopped");
    // The microphone and the cameras go on whatever the share does.
    h.Feed(bobRoom, Share(1002, 0, 0));
    EXPECT_FALSE(Streaming(1002, 2, 9));
    EXPECT_TRUE(Streaming(1002, 1, 0));
    EXPECT_TRUE(Streaming(1002, 2, 5));
    // A receiver's own stop is logged.
    h.FeedPayload(a, RecvReq(0, 1, 1001, 1002, 0));
    EXPECT_TRUE(Logged("user 1001 stops receiving audio 0 of user 1002"));
}

}  // namespace
}  // namespace LOCALSERVICE::test
