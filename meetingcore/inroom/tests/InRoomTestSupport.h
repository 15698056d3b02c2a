// Test support of the in-room procedures: a room context whose sessions are
// a FakeSessionManager, whose writer is the real command writer, whose
// configuration is the real one (on a temporary home), and whose audio
// device is a recording double; and a fixture that scripts the room server:
// raw command texts packed like the server's and delivered as session data
// through the real routing and the real command reader.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/xmlprotocolparser/XmlMsgIOPack.h"
#include "framecore/xmlprotocolparser/testing/SinkTestSupport.h"
#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "meetingcore/dispatch/SessionEventProcessor.h"
#include "meetingcore/inroom/ConfMainAction.h"
#include "meetingcore/inroom/IRoomContext.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"
#include "meetingcore/room/UserManager.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/SessionMsgHandler.h"
#include "meetingcore/testing/CallLog.h"
#include "meetingcore/testing/RecordingCallbacks.h"
#include "platform/runloop/RunLoop.h"

namespace inroomtest {

using Calls = std::vector<std::string>;

// A field element as the room server writes it.
inline std::string f(const std::string& name, const std::string& value) {
    // The value goes in as it is, without escaping, so a value with a quote, "<" or "&" would
    // break the command.
    return "<" + name + " val=\"" + value + "\" />";
}
inline std::string cmd(int id, const std::string& body) {
    return "<cmd id=\"" + std::to_string(id) + "\">" + body + "</cmd>";
}
// A relay is a 6700 whose msg element holds the real command: the outer fields name sender and
// receiver, the inner id tells what it is. CommandIds reads relay(3, 4, 6706, "") as "6700/6706".
inline std::string relay(uint32_t src, uint32_t dst, int inner, const std::string& body) {
    return cmd(6700, f("SrcUserID", std::to_string(src)) + f("DstUserID", std::to_string(dst)) +
                         "<msg id=\"" + std::to_string(inner) + "\">" + body + "</msg>");
}
// One user of a 6602 list.
inline std::string user(uint32_t id, const std::string& extra = "", int audioState = -1) {
    std::string u = "<User>" + f("UserID", std::to_string(id)) + f("Right", "1") + f("UserLevel", "0") +
                    f("Name", "u" + std::to_string(id)) + f("DisplayName", "U" + std::to_string(id)) +
                    f("DataState", "0") + f("VNCState", "0") + f("UserNodeID", "un") + extra;
    // The default of -1 leaves the Audio element out, which differs from state 0: there the user
    // has a channel that is idle.
    if (audioState >= 0)
        u +=
            "<Audio>" + f("ID", "0") + f("Name", "mic") + f("State", std::to_string(audioState)) + "</Audio>";
    return u + "</User>";
}

// What the command id and, for a relay, the inner id of a written text are.
inline std::string CommandIds(const std::string& text) {
    // Finds the first opening tag and steps over it: 6 counts the "<" and the five characters from
    // the space to the quote. In <cmd id="6700"> the position is 0 + 3 + 6 = 9, the first digit,
    // and the text up to the next quote is taken. A missing tag gives an empty string.
    auto idAfter = [&](const std::string& tag) -> std::string {
        size_t at = text.find("<" + tag + " id=\"");
        if (at == std::string::npos) return "";
        at += tag.size() + 6;
        return text.substr(at, text.find('"', at) - at);
    };
    std::string ids = idAfter("cmd");
    std::string inner = idAfter("msg");
    // An empty inner id means a plain command and returns the outer id without a slash.
    return inner.empty() ? ids : ids + "/" + inner;
}

// The sessions' sink of the writer, over the fake session manager.
class FakeManagerSink : public IConfSessionSink {
public:
    // Keeps only a reference, so the manager must outlive the sink. FakeRoomContext sees to that
    // by declaring its sessions before the sink.
    explicit FakeManagerSink(ISessionManager2& manager) : m_Manager(manager) {}
    HRESULT Send(uint16_t sessionID, const uint8_t* data, uint32_t length) override {
        // The manager's Send takes a pointer to non-const data, while the writer hands out const
        // bytes; the cast bridges the two signatures.
        return m_Manager.Send(sessionID, const_cast<uint8_t*>(data), length);
    }
    bool GetSessionServer(uint16_t, std::string&, uint16_t&) override { return false; }

private:
    ISessionManager2& m_Manager;
};

// A session manager that also writes its sends and closes into a call log,
// so that their order can be checked.
class LoggingSessionManager : public qvtest::FakeSessionManager {
public:
    explicit LoggingSessionManager(qvtest::CallLog& log) : m_Log(log) {}
    HRESULT Send(uint16_t sessionId, uint8_t* data, uint32_t len) override {
        // Logged before the call is passed on, so the entry stands ahead of anything the send
        // itself may cause. Only the ids are kept in the log; the full text stays with the fake
        // manager, where Written() fetches it.
        std::vector<uint8_t> bytes(data, data + len);
        m_Log.Add("Send", sessionId, CommandIds(qvtest::payloadText(bytes)));
        return FakeSessionManager::Send(sessionId, data, len);
    }
    HRESULT CloseSession(uint16_t sessionId) override {
        m_Log.Add("CloseSession", sessionId);
        return FakeSessionManager::CloseSession(sessionId);
    }

private:
    qvtest::CallLog& m_Log;
};

// The audio device's mixer as the container uses it: one playback source
// per heard user. Records every add and remove.
class RecordingAudioDevice {
public:
    uint32_t AddSource() {
        // Ids start at 100 and count up, so none is ever 0, the value that a user's dwSourceID has
        // without a source. They are not used again, which makes a late remove recognisable.
        const uint32_t id = m_NextID++;
        live.insert(id);
        ++adds;
        return id;
    }
    void RemoveSource(uint32_t id) {
        // erase returns 0 for an id that is not live. Such a remove is counted apart and does not
        // fail here, so a test can check that no source was returned twice.
        if (live.erase(id) == 1) {
            ++removes;
        } else {
            ++unknownRemoves;
        }
    }
    std::set<uint32_t> live;
    int adds = 0;
    int removes = 0;
    int unknownRemoves = 0;
    // Starts at -1, which is neither off nor on, so a test can tell that the mute was never set.
    int8_t softMute = -1;
    std::list<std::wstring> capture = {L"Mic A", L"Mic B"};
    std::list<std::wstring> playback = {L"Speakers"};

private:
    uint32_t m_NextID = 100;
};

// CLIENTMODE is a placeholder that SetUp replaces with the fixture's number before the file is
// written.
inline const char* kConfigXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><ProductName>QVDesktop</ProductName>"
    "<ProductID>QVS001</ProductID><FrontSrvAppID>20</FrontSrvAppID><RoomAppID>11</RoomAppID>"
    "<ClientType>1</ClientType><TerminalType>1</TerminalType><DownloadBitrate>1000</DownloadBitrate>"
    "<ClientMode>CLIENTMODE</ClientMode><EnableAudio>1</EnableAudio><EnableVideo>1</EnableVideo>"
    "<SupportMultiVideoChannel>0</SupportMultiVideoChannel><MaxVideoWidth>1280</MaxVideoWidth>"
    "<MaxVideoHeight>720</MaxVideoHeight><MaxVideoBitrate>512</MaxVideoBitrate><MaxFrameRate>25</"
    "MaxFrameRate>"
    "<DefaultServerList><Server>127.0.0.1</Server></DefaultServerList></root>\n";

// The container's part as the in-room procedures see it. Components are
// doubles; data, writer, configuration and user managers are the real ones.
class FakeRoomContext final : public IRoomContext {
public:
    // Members are built in the order of their declaration: the sessions exist before the sink that
    // refers to them, and both before the writer is given the sink in the body. The paths must be
    // set before the configuration is loaded.
    FakeRoomContext(qvtest::CallLog& log, const std::string& dataFolder, const std::string& configFile)
        : log(log), sessions(log), sink(sessions) {
        writer.Init(&sink);
        config.SetConfigPath(configFile.c_str(), dataFolder.c_str());
        config.LoadConfig(nullptr);
    }

    // ---- IRoomContext ----
    IConfMsgWriter& Writer() override { return writer; }
    IConfConfig& Config() override { return config; }
    IUserManager& UserManager() override { return users; }
    IUserManager& MainRoomUserManager() override { return mainUsers; }
    RoomInfo& CurRoomInfo() override { return room; }
    RoomInfo& MainRoomInfo() override { return mainRoom; }
    std::list<RoomInfo>& RoomList() override { return rooms; }
    RoomConfig& RoomConfigOfRoom() override { return roomConfig; }
    RoomSrvInfo& RoomServers() override { return servers; }
    LoginParam& LoginParamCache() override { return login; }
    uint16_t& MainSessionID() override { return mainSession; }
    uint16_t& MainRoomSessionID() override { return mainRoomSession; }
    uint16_t LoginSessionID() override { return loginSession; }
    uint16_t CreateRoomSession(char const* link, uint16_t appID) override {
        log.Add("CreateRoomSession", link, appID);
        WBASE_NOTIFY notify = sessionNotify;
        // Returns the new id without storing it as the main session; that is left to the caller.
        return sessions.CreateSession(link, SESSIONTYPE_RELIABLE, appID, &notify);
    }
    void CloseMainSession() override {
        // An id of 0 means no session, so a second close does nothing. The id is cleared after the
        // close and cannot be used by mistake.
        if (mainSession == 0) return;
        sessions.CloseSession(mainSession);
        mainSession = 0;
    }
    void CloseLoginSession() override {
        if (loginSession == 0) return;
        sessions.CloseSession(loginSession);
        loginSession = 0;
    }
    void ExitRoom() override {
        log.Add("ExitRoom");
        // Both user lists are emptied, but the sessions and room data stay, so tests can still
        // examine them after an exit.
        users.Clear();
        mainUsers.Clear();
    }
    void OnTimer(uint32_t id) override { log.Add("OnTimer", id); }
    void AddWorkerStop(void const* owner, std::function<void()> release) override {
        // One entry per owner: a second call with the same owner replaces its function.
        stops[owner] = std::move(release);
    }
    void RemoveWorkerStop(void const* owner) override { stops.erase(owner); }
    bool HasMediaTransport() override { return mediaTransport; }
    // As the container: one source per heard user; never the local user.
    void StartRecvUserAudio(uint32_t id) override {
        // Without transport, without an audio device or for the local user nothing happens and
        // nothing is logged.
        if (!mediaTransport || !audio || id == users.GetLocalUserID()) return;
        RoomUserInfo u;
        // A user who already has a source is left alone, so repeated calls take only one from the
        // device.
        if (!users.GetUser(id, u) || u.audioChannel.dwSourceID != 0) return;
        u.audioChannel.dwSourceID = audio->AddSource();
        // The user was read into a local object, so without this the new id would be lost and the
        // source could never be given back.
        users.ModifyUser(id, u);
        log.Add("StartRecvMedia", id, u.audioChannel.dwSourceID);
    }
    void StopRecvUserAudio(uint32_t id) override {
        if (!mediaTransport || !audio || id == users.GetLocalUserID()) return;
        RoomUserInfo u;
        // The mirror of the start: only a held source is returned, and the id is set to 0 so that
        // a second stop is harmless and a new start possible.
        if (!users.GetUser(id, u) || u.audioChannel.dwSourceID == 0) return;
        audio->RemoveSource(u.audioChannel.dwSourceID);
        u.audioChannel.dwSourceID = 0;
        users.ModifyUser(id, u);
        log.Add("StopRecvMedia", id);
    }
    bool SwitchGroupRoom(WBASE_NOTIFY* notify) override {
        log.Add("SwitchGroupRoom");
        // Kept so that a test can play the media transport's answer later. The return value
        // follows mediaTransport, so setting that to false plays a failed switch.
        if (notify) mediaNotify = *notify;
        return mediaTransport;
    }
    bool SwitchMainRoom(WBASE_NOTIFY* notify) override {
        log.Add("SwitchMainRoom");
        if (notify) mediaNotify = *notify;
        return mediaTransport;
    }
    void UpdateWBAccessMode() override { log.Add("UpdateWBAccessMode"); }
    bool SetPlaySoftMute(int8_t mute) override {
        // A test can reset the audio pointer to play a client without an audio device; the calls
        // that need it then return false.
        if (!audio) return false;
        audio->softMute = mute;
        return true;
    }
    bool ApplyAudioParam(AudioParam& p) override {
        log.Add("ApplyAudioParam", p.nCapVolume, p.nPlayVolume, p.nEncoderID);
        return true;
    }
    bool ApplyVideoParam(VideoParam& p) override {
        log.Add("ApplyVideoParam", p.nWidth, p.nHeigth, p.nFrameRate, p.nBitrate);
        return true;
    }
    bool ApplyCameraParem(CameraParam&, uint8_t channel) override {
        log.Add("ApplyCameraParem", channel);
        return true;
    }
    bool ApplyNetParam(NetworkParam& p) override {
        log.Add("ApplyNetParam", p.bEnableQos);
        return true;
    }
    bool GetAudioDeviceNames(std::list<std::wstring>& capture, std::list<std::wstring>& playback) override {
        if (!audio) return false;
        capture = audio->capture;
        playback = audio->playback;
        return true;
    }
    int GetVideoDevCount() override { return videoDevices; }
    bool HasVideoDevice(int index) override { return index >= 0 && index < videoDevices; }
    // The cameras have names from the start but do not count until videoDevices is above 0, which
    // is not the default.
    int GetVideoCapDeviceCount() override { return videoDevices > 0 ? static_cast<int>(cameras.size()) : 0; }
    bool GetVideoCapDeviceName(int camera, std::wstring& name) override {
        if (videoDevices <= 0 || camera < 0 || camera >= static_cast<int>(cameras.size())) return false;
        name = cameras[camera];
        return true;
    }
    bool GetVideoInputNames(int device, std::list<std::wstring>& names) override {
        if (!HasVideoDevice(device)) return false;
        names = {L"Composite", L"S-Video"};
        return true;
    }
    void AddGroupRoom(std::list<GroupRoomInfo> const& list) override {
        groups.insert(groups.end(), list.begin(), list.end());
    }
    void DelGroupRoom(std::list<uint32_t>& ids) override {
        // Removes the groups with these ids; an unknown id changes nothing.
        for (uint32_t id : ids) groups.remove_if([id](const GroupRoomInfo& g) { return g.dwRoomID == id; });
    }
    void UpdateGroupRoomInfo(GroupRoomInfo const& g) override {
        // Replaces a group with the same id in place and appends an unknown one. With 12 and 13
        // known, an update of 13 keeps two groups, while one of 14 makes three.
        for (GroupRoomInfo& known : groups) {
            if (known.dwRoomID == g.dwRoomID) {
                known = g;
                return;
            }
        }
        groups.push_back(g);
    }

    qvtest::CallLog& log;
    LoggingSessionManager sessions;
    FakeManagerSink sink;
    CConfMsgProcessor writer;
    CConfConfig config;
    CUserManager users;
    CUserManager mainUsers;
    RoomInfo room;
    RoomInfo mainRoom;
    std::list<RoomInfo> rooms;
    RoomConfig roomConfig;
    RoomSrvInfo servers;
    LoginParam login;
    uint16_t mainSession = 0;
    uint16_t mainRoomSession = 0;
    uint16_t loginSession = 0;
    WBASE_NOTIFY sessionNotify{};
    WBASE_NOTIFY mediaNotify{};
    bool mediaTransport = true;
    std::unique_ptr<RecordingAudioDevice> audio = std::make_unique<RecordingAudioDevice>();
    int videoDevices = 0;
    std::vector<std::wstring> cameras = {L"Cam 0", L"Cam 1"};
    std::list<GroupRoomInfo> groups;
    std::map<void const*, std::function<void()>> stops;
};

// A client in a room: the context, the real routing of session events, the
// in-room action attached to the room session, and the recording notify.
class InRoomFixture : public ::testing::Test {
public:
    static constexpr uint32_t kLocal = 100;

    void SetUp() override {
        // The run loop is shared by the whole process, so tasks left from an earlier test are run
        // before this one builds its objects.
        platform::runloop::runUntilIdle();
        // A writable array and not a literal, because mkdtemp puts the final name into it.
        char tmpl[] = "/tmp/qvinroomXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        // The home is redirected before the context loads its configuration, so a test neither
        // reads nor changes the real user's files.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
        std::filesystem::create_directories(home + "/Documents");
        std::string xml = kConfigXml;
        // 10 is the length of CLIENTMODE. The search respects case and therefore skips the
        // ClientMode tag around it.
        xml.replace(xml.find("CLIENTMODE"), 10, std::to_string(clientMode));
        // The stream is a temporary and is closed at the end of the statement, so the file is
        // complete when the context on the next line reads it.
        std::ofstream(home + "/config.xml") << xml;
        context = std::make_unique<FakeRoomContext>(log, home + "/Documents/", home + "/config.xml");
        handler.SetConfStateController(&controller);
        handler.SetEventProcessorMgr(&processors);
        handler.SetSessionManager(&context->sessions);
        // Asked for only after the handler has its controller, processors and session manager.
        // Sessions created with this notify send their events through that routing to the
        // processor of the current state.
        handler.GetSessionNotify(context->sessionNotify);
        controller.setCurState(ConfState_MainRoom);
        processor = processors.GetEventProcessor(ConfState_MainRoom);

        WBASE_NOTIFY notify = context->sessionNotify;
        context->mainSession =
            context->sessions.CreateSession("TCP:127.0.0.1:1090;", SESSIONTYPE_RELIABLE, 11, &notify);
        context->writer.SetSessionID(context->mainSession);
        context->room.dwRoomID = 1001;
        context->room.dwRoomUserID = kLocal;
        context->room.strRoomSrvNodeID = "srv-1";
        context->room.strRoomNodeID = "node-1";
        // The three chat switches are on, so a plain entry reports none of them.
        context->room.bEnableChat = context->room.bEnableP2PChat = context->room.bEnablePubChat = 1;
        RoomUserInfo local;
        local.dwUserID = kLocal;
        local.strNickName = "Me";
        local.bEnableChat = 1;
        context->users.SetLocalUserID(kLocal);
        context->users.AddUser(local);
    }

    void TearDown() override {
        // The action goes first because it works on the context. The loop is then emptied while
        // the context still exists, as waiting tasks may refer to it.
        action.reset();
        platform::runloop::runUntilIdle();
        // Every event the fake manager handed out must have been given back by now.
        EXPECT_EQ(context->sessions.Outstanding(), 0);
        context.reset();
        std::filesystem::remove_all(home);
    }

    // Enters the room with a new action.
    void Enter() {
        // The notify has to be set before the start, which returns false without one. A second
        // call replaces the earlier action, so a test can enter several times.
        action = std::make_unique<CConfMainAction>(*context);
        action->SetNotify(&notify);
        action->SetEventProcessor(processor);
        ASSERT_TRUE(action->StartMeetingRoom());
    }

    // The room server sends one command on the room session.
    void Serve(const std::string& xml, uint16_t session = 0) {
        CXmlMsgIOPack pack;
        qvtest::RecordingSink unused;
        // Packing needs an initialised object, but nothing is sent through its sink; only the
        // packed bytes are used.
        ASSERT_TRUE(pack.Init(&unused, 1));
        unsigned char* data = nullptr;
        unsigned int length = 0;
        ASSERT_TRUE(pack.Pack(reinterpret_cast<const unsigned char*>(xml.data()),
                              static_cast<unsigned int>(xml.size()), data, length));
        // Session 0 selects the room session. The bytes are copied into a string with their
        // length, since packed data may contain zeros.
        ASSERT_TRUE(context->sessions.InjectEvent(session ? session : context->mainSession,
                                                  SESSION_EVENT_DATA,
                                                  std::string(reinterpret_cast<char*>(data), length)));
        platform::runloop::runUntilIdle();
    }
    void ServeEvent(uint32_t code, uint16_t session = 0) {
        ASSERT_TRUE(context->sessions.InjectEvent(session ? session : context->mainSession, code));
        platform::runloop::runUntilIdle();
    }

    // The texts written since the last call.
    std::vector<std::string> Written() {
        std::vector<std::string> out;
        auto sent = context->sessions.SentData();
        // Starts where the last call stopped and covers every session, so a test that cares about
        // the session must look at SentData() as well.
        for (size_t i = m_nSeen; i < sent.size(); ++i) out.push_back(qvtest::payloadText(sent[i].data));
        m_nSeen = sent.size();
        return out;
    }
    // Everything logged since the last call, sends included.
    Calls Sequence() {
        // Shares its position with Logged(): what one of them has returned, the other will not
        // return again. Use this one when the order of sends and other calls matters.
        Calls out(log.Calls().begin() + static_cast<long>(m_nLogged), log.Calls().end());
        m_nLogged = log.Calls().size();
        return out;
    }
    // The same without the sends (Written() has those).
    Calls Logged() {
        Calls out;
        for (std::string& call : Sequence())
            if (call.rfind("Send(", 0) != 0) out.push_back(std::move(call));
        return out;
    }
    void ForgetSoFar() {
        // Both readers have to be called, because sent data and the log are read with separate
        // positions.
        Written();
        Logged();
    }

    RoomUserInfo Stored(uint32_t id) {
        RoomUserInfo u;
        // An unknown user marks the test as failed but lets it go on with an empty record; use
        // Known() where absence is allowed.
        EXPECT_TRUE(context->users.GetUser(id, u)) << "user " << id;
        return u;
    }
    bool Known(uint32_t id) {
        RoomUserInfo u;
        return context->users.GetUser(id, u);
    }

    // Read in SetUp, so a derived fixture has to change it before calling that.
    int clientMode = 1;
    std::string home;
    // Declared before the context and the notify, which both write into it, and so destroyed after
    // them.
    qvtest::CallLog log;
    std::unique_ptr<FakeRoomContext> context;
    EventProcessorMgr processors;
    ConfStateController controller;
    SessionMsgHandler handler;
    SessionEventProcessor* processor = nullptr;
    qvtest::RecordingConfMainNotify notify{&log};
    std::unique_ptr<CConfMainAction> action;

private:
    size_t m_nSeen = 0;
    size_t m_nLogged = 0;
};

}  // namespace inroomtest
