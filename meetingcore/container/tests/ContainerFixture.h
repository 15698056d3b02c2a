// Test support: a data container started the way the client starts it
// (configuration paths, Init with the data folder), with the component and
// session manager doubles registered under their real class ids, the
// procedures installed with reply timers the test fires itself, and helpers
// that play the servers: raw XML replies packed with CXmlMsgIOPack and
// injected as session data, and the commands the client sent, unpacked.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/xmlprotocolparser/XmlMsgIOPack.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/container/tests/ComponentDoubles.h"
#include "meetingcore/dispatch/MsgMgr.h"
#include "meetingcore/log/DesktopLog.h"
#include "meetingcore/procedures/InstallProcedures.h"
#include "meetingcore/procedures/ProcedureSupport.h"
#include "meetingcore/state/ConfStateController.h"
#include "meetingcore/state/ConfStates.h"
#include "meetingcore/state/SessionMsgHandler.h"
#include "meetingcore/testing/CallLog.h"
#include "meetingcore/testing/RecordingCallbacks.h"
#include "platform/runloop/RunLoop.h"

namespace qvtest {

namespace rl = platform::runloop;

// Reply timers that fire only when the test says so.
class ManualTimers {
public:
    // The state of one timer, shared between the Timer handed out and the list in ManualTimers, so
    // the list can still look at it after its Timer has been destroyed.
    struct Entry {
        bool alive = true;
        bool running = false;
        uint32_t ms = 0;
        std::function<void()> fn;
    };

    // The handle given to the code under test. It measures no time and only notes in the shared
    // entry what was asked. Destroying it clears alive, so FireAll passes over the callback of a
    // timer whose owner is gone.
    class Timer : public IReplyTimer {
    public:
        explicit Timer(std::shared_ptr<Entry> e) : m_Entry(std::move(e)) {}
        ~Timer() override { m_Entry->alive = false; }
        void Start(uint32_t ms, std::function<void()> fn) override {
            // Starting a timer again replaces both its wait and its callback; there is no queue of
            // earlier starts.
            m_Entry->running = true;
            m_Entry->ms = ms;
            m_Entry->fn = std::move(fn);
        }
        void Cancel() override { m_Entry->running = false; }
        bool IsRunning() const override { return m_Entry->running; }

    private:
        std::shared_ptr<Entry> m_Entry;
    };

    // The factory keeps a pointer to this object, so the ManualTimers must outlive whatever holds
    // the factory. In the fixture it is declared before the container and so destroyed after it.
    ReplyTimerFactory Factory() {
        return [this]() {
            auto entry = std::make_shared<Entry>();
            m_Entries.push_back(entry);
            return std::make_unique<Timer>(entry);
        };
    }
    int Running() const {
        int n = 0;
        for (const auto& e : m_Entries) n += (e->alive && e->running);
        return n;
    }
    // The longest wait asked for by a running timer (0 when none runs).
    uint32_t RunningMs() const {
        uint32_t ms = 0;
        for (const auto& e : m_Entries)
            if (e->alive && e->running && e->ms > ms) ms = e->ms;
        return ms;
    }
    void FireAll() {
        for (const auto& e : m_Entries) {
            if (e->alive && e->running) {
                // Cleared before the callback runs, so a callback that starts its timer again
                // leaves it running for the next FireAll instead of having the new start wiped
                // out.
                e->running = false;
                // A copy is called because a callback may start the same timer and so replace
                // e->fn while it is still executing.
                auto fn = e->fn;
                if (fn) fn();
            }
        }
    }

private:
    std::vector<std::shared_ptr<Entry>> m_Entries;
};

// The value is put in as it stands, without escaping, so it must already be valid inside an XML
// attribute. Field("a", "1") gives <a val="1" />.
inline std::string Field(const char* name, const std::string& value) {
    return std::string("<") + name + " val=\"" + value + "\" />";
}

// Wraps fields in a command element: Cmd(5, "") gives <cmd id="5"></cmd>. Several Field results
// can be joined to form the body.
inline std::string Cmd(int id, const std::string& body) {
    return "<cmd id=\"" + std::to_string(id) + "\">" + body + "</cmd>";
}

// One command the client sent: its id and element.
struct SentCommand {
    uint16_t session = 0;
    uint16_t id = 0;
    std::string text;
    std::string Value(const char* field) const {
        TiXmlElement e("cmd");
        if (!WXmlParser_LoadCommand(e, text.c_str(), static_cast<int>(text.size()))) return "<bad>";
        const char* v = WXmlParser_GetFieldValue(&e, field, static_cast<char*>(nullptr), 0);
        return v ? v : "<none>";
    }
};

// The packer and the unpackers need a sink for Init, but the fixture uses them only to convert
// data; whatever reaches this one is dropped and reported as sent.
class NullSink : public IConfSessionSink {
public:
    HRESULT Send(uint16_t, const uint8_t*, uint32_t) override { return S_OK; }
    bool GetSessionServer(uint16_t, std::string&, uint16_t&) override { return false; }
};

class ContainerFixture : public ::testing::Test {
protected:
    // config.xml switches of a test; set before SetUp runs (in the
    // constructor of a derived fixture) or rewrite and reload.
    struct ConfigKnobs {
        int enableAudio = 1;
        int enableVideo = 1;
        int enableWB = 1;
        int multiVideo = 1;
        int terminalType = 1;
        // Goes unchanged into DefaultServerList, so it must be XML and may hold several Server
        // elements.
        std::string servers = "<Server>127.0.0.1</Server>";
    } knobs;

    void SetUp() override {
        // Runs off tasks that an earlier test may have left on the loop before this test's
        // container exists.
        rl::runUntilIdle();
        char tmpl[] = "/tmp/qvcontainerXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        // Both variables point into the temporary folder, so that settings looked up through them
        // do not touch the real home of whoever runs the tests.
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
        // The closing slash matters: names such as log are appended to this path directly.
        dataDir = home + "/Documents/";
        std::filesystem::create_directories(dataDir);
        configXml = home + "/config.xml";
        WriteConfigXml();

        // The script gets this test's log before the doubles are installed, so that whatever they
        // record lands in it.
        ResetScript(&log);
        InstallComponentDoubles();
        // Read after the doubles are installed, because it replaces their entries. The session
        // manager is not in the list, so sessions still work when every listed component fails.
        if (!componentDoubles) {
            // The framework's own stand-ins: every component class fails.
            for (const char* module :
                 {"WAVDevice", "WMultiAVMP", "FileManager2", "MultiWhiteBoard", "AppShare"})
                FWSetComponentEntry(module, nullptr);
        }
        container = std::make_unique<CConfDataContainer>();
        // The paths must be known before Init, and the file itself was written above.
        container->m_pConfConfig->SetConfigPath(configXml.c_str(), dataDir.c_str());
        ProcedureOptions options;
        options.replyTimers = timers.Factory();
        // The lambda reads the two fixture fields when it is called, not now, so a test can still
        // change them until a client update is configured.
        options.configureUpdate = [this](CClientUpdate& check) {
            check.SetTimeouts(2000, updateReplyMs, 2000);
            if (rankInLinkOrder) check.SetServerRanker({});
        };
        InstallConfProcedures(*container, options);
        // A derived fixture that wants to call Init itself has to clear this flag in its
        // constructor, since SetUp has finished before the test body starts.
        if (initInSetUp) {
            ASSERT_TRUE(container->Init(dataDir.c_str()));
        }
        packer.Init(&sink, 1);
        // Drops what Init logged, so that a test sees only the calls it causes itself.
        log.Clear();
    }

    void TearDown() override {
        // TearDown runs even when SetUp stopped early at a failed assertion, so there may be no
        // container.
        if (container) {
            container->Release();
            // Tasks that Release left on the loop may still use the container, so they run before
            // it is deleted. The second run below takes care of what the deletion itself posted.
            rl::runUntilIdle();
            container.reset();
        }
        rl::runUntilIdle();
        RemoveComponentDoubles();
        // Checked only after the container is gone and the loop is idle; earlier, objects still
        // waiting for their release would be counted as leaks.
        EXPECT_EQ(Script().liveObjects, 0) << "every component released";
        EXPECT_EQ(g_pDesktopLog.load(), nullptr);
        EXPECT_EQ(MsgMgr::getInstance()->recordsInUse(), 0u);
        // The script must let go of the log, which is a member of this fixture and is destroyed
        // with it.
        ResetScript(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    // Only the knobs vary. The other values are fixed, and tests rely on some of them, such as the
    // 720 by 576 limit, 30 frames and the bitrate of 512.
    void WriteConfigXml() {
        std::ofstream out(configXml, std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><Version>03.09.00.01</Version>"
               "<ProductName>QVDesktop</ProductName><ProductID>QVS001</ProductID>"
               "<FrontSrvAppID>20</FrontSrvAppID><RoomAppID>11</RoomAppID><ClientType>1</ClientType>"
               "<TerminalType>"
            << knobs.terminalType
            << "</TerminalType><DownloadBitrate>1000</DownloadBitrate><ClientMode>1</ClientMode>"
               "<EnableWB>"
            << knobs.enableWB << "</EnableWB><EnableAudio>" << knobs.enableAudio
            << "</EnableAudio><EnableVideo>" << knobs.enableVideo
            << "</EnableVideo><SupportMultiVideoChannel>" << knobs.multiVideo
            << "</SupportMultiVideoChannel><MaxVideoWidth>720</MaxVideoWidth><MaxVideoHeight>576</"
               "MaxVideoHeight>"
               "<MaxVideoBitrate>512</MaxVideoBitrate><MaxFrameRate>30</MaxFrameRate>"
               "<DefaultServerList>"
            << knobs.servers << "</DefaultServerList></root>\n";
    }

    // The shipped day-folder file of the core's logger, concatenated.
    std::string DesktopLogFiles() {
        // Stays empty when no log folder exists. The order in which a directory is listed is not
        // defined, so a test may look for a text in the result but not rely on the order of the
        // files.
        std::string all;
        const std::string folder = dataDir + "log";
        if (!std::filesystem::exists(folder)) return all;
        for (const auto& day : std::filesystem::directory_iterator(folder)) {
            for (const auto& file : std::filesystem::directory_iterator(day.path())) {
                if (file.path().filename().string().rfind("QVDeskTop-", 0) != 0) continue;
                std::ifstream in(file.path(), std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                all += s.str();
            }
        }
        return all;
    }

    FakeSessionManager& Sessions() { return *Script().sessions; }

    // The server's side of a session.
    void ServerCreated(uint16_t session) {
        // The event is injected and the loop then run until idle, so that work posted to it is
        // done when the helper returns and the test can check the outcome at once.
        ASSERT_TRUE(Sessions().InjectEvent(session, SESSION_EVENT_CREATED));
        rl::runUntilIdle();
    }
    void ServerEvent(uint16_t session, uint32_t code) {
        ASSERT_TRUE(Sessions().InjectEvent(session, code));
        rl::runUntilIdle();
    }
    void ServerSends(uint16_t session, const std::string& xml) {
        unsigned char* data = nullptr;
        unsigned int length = 0;
        ASSERT_TRUE(packer.Pack(reinterpret_cast<const unsigned char*>(xml.data()),
                                static_cast<unsigned int>(xml.size()), data, length));
        // The packed bytes are copied with their length into the string, so zero bytes within them
        // survive.
        ASSERT_TRUE(Sessions().InjectEvent(session, SESSION_EVENT_DATA,
                                           std::string(reinterpret_cast<char*>(data), length)));
        rl::runUntilIdle();
    }

    // Everything the client sent so far, in order.
    std::vector<SentCommand> Sent() {
        std::vector<SentCommand> out;
        for (const auto& s : Sessions().SentData()) {
            // Each piece of data gets a fresh unpacker, so nothing is carried from one command to
            // the next. Data that cannot be unpacked or parsed is still listed, with id 0, and so
            // the number of entries matches what was sent.
            CXmlMsgIOPack unpacker;
            unpacker.Init(&sink, 1);
            unsigned char* text = nullptr;
            unsigned int length = 0;
            SentCommand c;
            c.session = s.sessionId;
            if (unpacker.UnPack(s.data.data(), static_cast<unsigned int>(s.data.size()), text, length))
                c.text.assign(reinterpret_cast<char*>(text), length);
            TiXmlElement e("cmd");
            if (WXmlParser_LoadCommand(e, c.text.c_str(), static_cast<int>(c.text.size())))
                WXmlParser_GetCommand(&e, c.id);
            out.push_back(c);
        }
        return out;
    }
    std::vector<int> SentIds() {
        std::vector<int> ids;
        for (const auto& c : Sent()) ids.push_back(c.id);
        return ids;
    }
    std::vector<std::string> SentOn(uint16_t session) {
        std::vector<std::string> ids;
        for (const auto& c : Sent())
            if (c.session == session) ids.push_back(std::to_string(c.id));
        return ids;
    }
    // The last match wins. When nothing was sent under this id, the result has id 0 and no text,
    // and its Value gives no real field.
    SentCommand LastSent(int id) {
        SentCommand found;
        for (const auto& c : Sent())
            if (c.id == id) found = c;
        return found;
    }
    uint16_t LastCreatedSession() {
        auto created = Sessions().Created();
        return created.empty() ? 0 : created.back().id;
    }

    // The calls of the log that start with one of the prefixes, in order.
    std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> out;
        for (const auto& c : log.Calls()) {
            for (const char* p : prefixes) {
                // The prefix must match at the start of the call. The break keeps a call that
                // matches two prefixes from being listed twice.
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    break;
                }
            }
        }
        return out;
    }
    bool Logged(const std::string& call) const { return log.Count(call) > 0; }
    bool RunUntilLogged(const std::string& call, int ms = 5000) {
        return rl::runUntil([&] { return Logged(call); }, std::chrono::milliseconds(ms));
    }

    template <typename T>
    T* State(ConfStateEnum which) {
        // The cast gives null when the state object is not a T, so a test should check the pointer
        // before using it.
        return dynamic_cast<T*>(container->m_pStateController->getStateObj(which));
    }

    // The log and the timers come before the container because members are destroyed in reverse
    // order, and the container's parts may use both until their end.
    CallLog log;
    ManualTimers timers;
    std::unique_ptr<CConfDataContainer> container;
    std::string home, dataDir, configXml;
    bool initInSetUp = true;
    bool componentDoubles = true;
    bool rankInLinkOrder = false;
    uint32_t updateReplyMs = 2000;
    NullSink sink;
    CXmlMsgIOPack packer;
};

}  // namespace qvtest
