// The configuration adaptor: every message against a recording
// configuration (which core operation, what result), the records crossing
// both ways, and the real configuration behind it for the defaults and the
// settings file (read back with xmllint).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/tests/RecordingConfConfig.h"
#include "meetingcore/config/ConfConfig.h"
#include "meetingcore/config/tests/ConfigTestSupport.h"

namespace {

using bridgetest::RecordingConfConfig;
using Calls = std::vector<std::string>;

// Checks the adaptor from two sides. Against a recording configuration, a table of messages drives
// two tests that compare the answer, and where a configuration exists also the logged core calls,
// and further tests follow single records across the bridge in both directions. Against a real
// configuration in a temporary home, the fixture writes and loads a product file before each test,
// and the tests then look at defaults, number cutting and the stored settings. This helper makes
// the default-constructed mirrors that the table rows send.
template <typename T>
std::shared_ptr<T> New() {
    return std::make_shared<T>();
}

// One row of the table: a message and the trace it has to leave in the recording configuration.
struct MessageCase {
    // Only for the failure text, so that a failing row can be found in the loop.
    const char* name;
    // Sends one message and returns its answer. The adaptor is a parameter, so the same row runs
    // against a recording configuration and against none.
    std::function<BOOL(ConfConfigAdaptor&)> send;
    // The complete expected log, in order; an additional core call fails the row as well as a
    // missing one.
    Calls calls;
};

// Every message reaches its core operation and passes the core's answer on.
const MessageCase kMessages[] = {
    {"isHardwareClient", [](ConfConfigAdaptor& a) { return a.isHardwareClient(); }, {"IsHardwareClient()"}},
    {"initConfig", [](ConfConfigAdaptor& a) { return a.initConfig(); }, {"InitConfig()"}},
    {"saveConfig", [](ConfConfigAdaptor& a) { return a.saveConfig(); }, {"SaveConfig()"}},
    {"loadConfig", [](ConfConfigAdaptor& a) { return a.loadConfig(&a); }, {"LoadConfig(1)"}},
    {"ReadClientConfig",
     [](ConfConfigAdaptor& a) { return a.ReadClientConfig(New<ClientConfigObj>()); },
     {"ReadClientConfig()"}},
    {"WriteClientConfig",
     [](ConfConfigAdaptor& a) { return a.WriteClientConfig(New<ClientConfigObj>()); },
     {"WriteClientConfig()"}},
    {"ReadLoginParam",
     [](ConfConfigAdaptor& a) { return a.ReadLoginParam(New<LoginParamObj>()); },
     {"ReadLoginParam()"}},
    {"WriteLoginParam",
     [](ConfConfigAdaptor& a) { return a.WriteLoginParam(New<LoginParamObj>()); },
     {"WriteLoginParam()"}},
    {"MakeLoginAddrLink",
     [](ConfConfigAdaptor& a) {
         auto net = New<NetworkParamObj>();
         // The mirror holds the port in 64 bits, the core in fewer. 4294969296 loses its upper
         // half on the way, and 2000 arrives in the log.
         net->dwServerPort = (1ull << 32) + 2000;
         return a.MakeLoginAddrLink(New<LoginParamObj>(), net);
     },
     {"MakeLoginAddrLink(0,2000)"}},
    {"ReadNetParam",
     [](ConfConfigAdaptor& a) { return a.ReadNetParam(New<NetworkParamObj>()); },
     {"ReadNetParam()"}},
    {"WriteNetParam",
     [](ConfConfigAdaptor& a) { return a.WriteNetParam(New<NetworkParamObj>()); },
     {"WriteNetParam()"}},
    {"ReadVideoParam",
     [](ConfConfigAdaptor& a) { return a.ReadVideoParam(New<VideoParamObj>(), 3); },
     {"ReadVideoParam(3)"}},
    {"WriteVideoParam",
     [](ConfConfigAdaptor& a) { return a.WriteVideoParam(New<VideoParamObj>(), 5); },
     {"WriteVideoParam(5)"}},
    {"ReadAudioParam",
     [](ConfConfigAdaptor& a) { return a.ReadAudioParam(New<AudioParamObj>()); },
     {"ReadAudioParam()"}},
    {"WriteAudioParam",
     [](ConfConfigAdaptor& a) { return a.WriteAudioParam(New<AudioParamObj>()); },
     {"WriteAudioParam()"}},
    {"ReadCaptionParam",
     [](ConfConfigAdaptor& a) { return a.ReadCaptionParam(New<CaptionParamObj>()); },
     {"ReadCaptionParam()"}},
    {"WriteCaptionParam",
     [](ConfConfigAdaptor& a) { return a.WriteCaptionParam(New<CaptionParamObj>()); },
     {"WriteCaptionParam()"}},
    {"ReadSysParam",
     [](ConfConfigAdaptor& a) { return a.ReadSysParam(New<SysParamObj>()); },
     {"ReadSysParam()"}},
    {"WriteSysParam",
     [](ConfConfigAdaptor& a) { return a.WriteSysParam(New<SysParamObj>()); },
     {"WriteSysParam()"}},
    {"ReadAVParam", [](ConfConfigAdaptor& a) { return a.ReadAVParam(New<AVParamObj>()); }, {"ReadAVParam()"}},
    {"WriteAVParam",
     [](ConfConfigAdaptor& a) { return a.WriteAVParam(New<AVParamObj>()); },
     {"WriteAVParam()"}},
    {"ReadCameraParam",
     [](ConfConfigAdaptor& a) { return a.ReadCameraParam(New<CameraParamObj>(), 2); },
     {"ReadCameraParam(2)"}},
    {"WriteCameraParam",
     [](ConfConfigAdaptor& a) { return a.WriteCameraParam(New<CameraParamObj>(), 4); },
     {"WriteCameraParam(4)"}},
    {"ReadFileParam",
     [](ConfConfigAdaptor& a) { return a.ReadFileParam(New<FileParamObj>()); },
     {"ReadFileParam()"}},
    {"WriteFileParam",
     [](ConfConfigAdaptor& a) { return a.WriteFileParam(New<FileParamObj>()); },
     {"WriteFileParam()"}},
    {"ReadRecordParam",
     [](ConfConfigAdaptor& a) { return a.ReadRecordParam(New<RecordParamObj>()); },
     {"ReadRecordParam()"}},
    {"WriteRecordParam",
     [](ConfConfigAdaptor& a) { return a.WriteRecordParam(New<RecordParamObj>()); },
     {"WriteRecordParam()"}},
    {"ReadLocalRecordParam",
     [](ConfConfigAdaptor& a) { return a.ReadLocalRecordParam(New<LocalRecordParamObj>()); },
     {"ReadLocalRecordParam()"}},
    {"WriteLocalRecordParam",
     [](ConfConfigAdaptor& a) { return a.WriteLocalRecordParam(New<LocalRecordParamObj>()); },
     {"WriteLocalRecordParam()"}},
    {"ReadMediaShareParam",
     [](ConfConfigAdaptor& a) { return a.ReadMediaShareParam(New<MediaShareParamObj>()); },
     {"ReadMediaShareParam()"}},
    {"WriteMediaShareParam",
     [](ConfConfigAdaptor& a) { return a.WriteMediaShareParam(New<MediaShareParamObj>()); },
     {"WriteMediaShareParam()"}},
    {"ReadMsgNotifyParam",
     [](ConfConfigAdaptor& a) { return a.ReadMsgNotifyParam(New<MsgNotifyParamObj>()); },
     {"ReadMsgNotifyParam()"}},
    {"WriteMsgNotifyParam",
     [](ConfConfigAdaptor& a) { return a.WriteMsgNotifyParam(New<MsgNotifyParamObj>()); },
     {"WriteMsgNotifyParam()"}},
    {"ReadOSDParam",
     [](ConfConfigAdaptor& a) { return a.ReadOSDParam(New<VideoOSDParamObj>()); },
     {"ReadOSDParam()"}},
    {"WriteOSDParam",
     [](ConfConfigAdaptor& a) { return a.WriteOSDParam(New<VideoOSDParamObj>()); },
     {"WriteOSDParam()"}},
    {"ReadDocShareParam",
     [](ConfConfigAdaptor& a) { return a.ReadDocShareParam(New<DocShareParamObj>()); },
     {"ReadDocShareParam()"}},
    {"WriteDocShareParam",
     [](ConfConfigAdaptor& a) { return a.WriteDocShareParam(New<DocShareParamObj>()); },
     {"WriteDocShareParam()"}},
    {"GetDefaultHotKeyDefParam",
     [](ConfConfigAdaptor& a) { return a.GetDefaultHotKeyDefParam(New<HotKeyDefObj>()); },
     {"GetDefaultHotKeyDefParam()"}},
    {"ReadHotKeyDefParam",
     [](ConfConfigAdaptor& a) { return a.ReadHotKeyDefParam(New<HotKeyDefObj>()); },
     {"ReadHotKeyDefParam()"}},
    {"WriteHotKeyDefParam",
     [](ConfConfigAdaptor& a) { return a.WriteHotKeyDefParam(New<HotKeyDefObj>()); },
     {"WriteHotKeyDefParam()"}},
    {"WriteWaterMarkParam",
     [](ConfConfigAdaptor& a) { return a.WriteWaterMarkParam((1ll << 32) + 5); },
     {"WriteWaterMarkParam(5)"}},
    {"ReadWaterMarkParam",
     [](ConfConfigAdaptor& a) {
         // The value read is dropped; only the call and its answer count here.
         // ValuesWithoutARecord looks at the value itself.
         int64_t v = 0;
         return a.ReadWaterMarkParam(v);
     },
     {"ReadWaterMarkParam()"}},
    {"SearchP2PSoftware",
     [](ConfConfigAdaptor& a) {
         std::map<uint64_t, std::string> found;
         return a.SearchP2PSoftware(found);
     },
     {"SearchP2PSoftware()"}},
    {"IsEqualOEMInfo",
     [](ConfConfigAdaptor& a) { return a.IsEqualOEMInfo(New<tagOEMInfoObj>()); },
     {"IsEqualOEMInfo()"}},
    {"WriteOEMInfoParam",
     [](ConfConfigAdaptor& a) { return a.WriteOEMInfoParam(New<tagOEMInfoObj>()); },
     {"WriteOEMInfoParam()"}},
    {"ReadOEMInfoParam",
     [](ConfConfigAdaptor& a) { return a.ReadOEMInfoParam(New<tagOEMInfoObj>()); },
     {"ReadOEMInfoParam()"}},
};

// Every row runs twice, with the core saying yes and then no. An adaptor that returned a fixed
// answer would pass only one of the two rounds.
TEST(ConfConfigAdaptor, EveryMessageReachesItsOperationAndPassesItsAnswerOn) {
    for (bool answer : {true, false}) {
        for (const MessageCase& c : kMessages) {
            // A new recorder for each row, so the log holds that row's calls alone and no record
            // written by an earlier row has an influence.
            RecordingConfConfig config;
            config.answer = answer;
            // Equal OEM texts answer true; make them differ for the NO pass.
            if (!answer) config.oem.sVersion = "other";
            ConfConfigAdaptor adaptor(&config);
            EXPECT_EQ(adaptor.confConfig(), &config);
            // Compared with exactly 1 or 0, not just as true or false.
            EXPECT_EQ(c.send(adaptor), answer ? 1 : 0) << c.name << " answering " << answer;
            EXPECT_EQ(config.log.Calls(), c.calls) << c.name;
        }
    }
}

// With no core to ask, each message of the table has to answer 0 and must not follow the null
// pointer. The expected calls of the rows play no part.
TEST(ConfConfigAdaptor, WithoutAConfigurationNothingIsDone) {
    ConfConfigAdaptor adaptor(nullptr);
    for (const MessageCase& c : kMessages) EXPECT_EQ(c.send(adaptor), 0) << c.name;
}

// A write without a mirror has nothing to store, so it must answer NO before it reaches the core.
// The recorder would have said yes, which means each NO comes from the adaptor itself.
TEST(ConfConfigAdaptor, WritesGivenNilWriteNothing) {
    RecordingConfConfig config;
    ConfConfigAdaptor a(&config);
    EXPECT_FALSE(a.WriteClientConfig(nullptr));
    EXPECT_FALSE(a.WriteLoginParam(nullptr));
    EXPECT_FALSE(a.WriteNetParam(nullptr));
    EXPECT_FALSE(a.WriteVideoParam(nullptr, 0));
    EXPECT_FALSE(a.WriteAudioParam(nullptr));
    EXPECT_FALSE(a.WriteCaptionParam(nullptr));
    EXPECT_FALSE(a.WriteSysParam(nullptr));
    EXPECT_FALSE(a.WriteAVParam(nullptr));
    EXPECT_FALSE(a.WriteCameraParam(nullptr, 0));
    EXPECT_FALSE(a.WriteFileParam(nullptr));
    EXPECT_FALSE(a.WriteRecordParam(nullptr));
    EXPECT_FALSE(a.WriteLocalRecordParam(nullptr));
    EXPECT_FALSE(a.WriteMediaShareParam(nullptr));
    EXPECT_FALSE(a.WriteMsgNotifyParam(nullptr));
    EXPECT_FALSE(a.WriteOSDParam(nullptr));
    EXPECT_FALSE(a.WriteDocShareParam(nullptr));
    EXPECT_FALSE(a.WriteHotKeyDefParam(nullptr));
    EXPECT_FALSE(a.WriteOEMInfoParam(nullptr));
    // The login mirror is there and only the network mirror is missing; that is enough to stop the
    // call.
    EXPECT_FALSE(a.MakeLoginAddrLink(std::make_shared<LoginParamObj>(), nullptr));
    // Returns nothing, so the empty log checked next is the only proof that nil was stopped.
    a.AdjustByRoomConfig(nullptr);
    // Has to come before the reads below, because the log keeps growing and their calls would be
    // in it.
    EXPECT_TRUE(config.log.Calls().empty());
    // Reads given nil still ask the core; the login and network reads say NO.
    EXPECT_TRUE(a.ReadSysParam(nullptr));
    // The NO is the adaptor's own: the core was asked, as the log below shows, and its answer was
    // still yes.
    EXPECT_FALSE(a.ReadLoginParam(nullptr));
    EXPECT_FALSE(a.ReadNetParam(nullptr));
    EXPECT_EQ(config.log.Calls(), (Calls{"ReadSysParam()", "ReadLoginParam()", "ReadNetParam()"}));
}

TEST(ConfConfigAdaptor, RecordsCrossBothWays) {
    RecordingConfConfig config;
    ConfConfigAdaptor a(&config);

    config.login.lsServerAddr = {"a.example", "b.example"};
    config.login.strUserPassword = "pw";
    // The largest 32-bit value. It has to widen to 4294967295 in the mirror; a conversion through
    // a signed type would give another number.
    config.login.dwLoginRoomID = 0xFFFFFFFFu;
    auto login = std::make_shared<LoginParamObj>();
    ASSERT_TRUE(a.ReadLoginParam(login));
    EXPECT_EQ(login->dwLoginRoomID, 0xFFFFFFFFu);
    // A copy, because the write below goes into the same record. Comparing with the copy shows
    // that no field changed on the way out and back.
    const LoginParam readLogin = config.login;
    ASSERT_TRUE(a.WriteLoginParam(login));
    EXPECT_EQ(config.login, readLogin);

    config.video[1].nBitrate = 307200;
    config.video[1].nHeigth = 288;
    config.video[1].bVSlip = 1;
    auto video = std::make_shared<VideoParamObj>();
    // Read from slot 1 and written to slot 2, so the comparison proves both that the fields
    // crossed and that the index was respected.
    ASSERT_TRUE(a.ReadVideoParam(video, 1));
    ASSERT_TRUE(a.WriteVideoParam(video, 2));
    EXPECT_EQ(config.video[2], config.video[1]);

    config.osd.DateTime = {3, 2, 0xFF8000};
    config.osd.UserName = {1, 2, 0x00FF00};
    auto osd = std::make_shared<VideoOSDParamObj>();
    ASSERT_TRUE(a.ReadOSDParam(osd));
    EXPECT_EQ(osd->UserName->dwColor, 0x00FF00u);
    const VideoOSDParam readOsd = config.osd;
    // Emptied first; otherwise the comparison below would hold even if the write did nothing.
    config.osd = {};
    ASSERT_TRUE(a.WriteOSDParam(osd));
    EXPECT_EQ(config.osd, readOsd);

    config.oem.sProductName = "Product";
    config.oem.sAboutInfo = "About";
    auto oem = std::make_shared<tagOEMInfoObj>();
    ASSERT_TRUE(a.ReadOEMInfoParam(oem));
    EXPECT_TRUE(a.IsEqualOEMInfo(oem));
    // One differing text is enough to make the whole record unequal.
    oem->sAboutInfo = "Changed";
    EXPECT_FALSE(a.IsEqualOEMInfo(oem));
    EXPECT_FALSE(a.IsEqualOEMInfo(nullptr));  // 17 empty texts

    // The room switches are only read.
    auto room = std::make_shared<RoomConfigObj>();
    room->bEnableAudio = 1;
    // 4294967648 is 2^32 + 352, so after the cut to the core's width 352 remains.
    room->dwVideoWidth = (1ull << 32) + 352;
    a.AdjustByRoomConfig(room);
    EXPECT_EQ(config.adjustedBy.dwVideoWidth, 352u);
}

TEST(ConfConfigAdaptor, TheLoginLinkComesBackIntoTheLoginMirror) {
    RecordingConfConfig config;
    ConfConfigAdaptor a(&config);
    auto login = std::make_shared<LoginParamObj>();
    login->lsUserName = {"ann", "bob"};
    login->strLoginAddrLink = "before";
    ASSERT_TRUE(a.MakeLoginAddrLink(login, std::make_shared<NetworkParamObj>()));
    // The link is made by the core and has to be copied back into the caller's mirror, replacing
    // "before".
    EXPECT_EQ(login->strLoginAddrLink, "TCP:10.0.0.1:1089");
    // The fields that were only input must come back as they were, with the names neither emptied
    // nor doubled.
    EXPECT_EQ(login->lsUserName, (std::vector<std::string>{"ann", "bob"}));
    config.answer = false;
    login->strLoginAddrLink = "kept";
    // When the core refuses, the old link has to stay, so a caller still holds the last usable
    // one.
    EXPECT_FALSE(a.MakeLoginAddrLink(login, std::make_shared<NetworkParamObj>()));
    EXPECT_EQ(login->strLoginAddrLink, "kept");
}

TEST(ConfConfigAdaptor, ValuesWithoutARecord) {
    RecordingConfConfig config;
    ConfConfigAdaptor a(&config);
    // A negative value shows that the sign survives the widening to 64 bits.
    config.waterMark = -1;
    int64_t mark = 99;
    EXPECT_TRUE(a.ReadWaterMarkParam(mark));
    EXPECT_EQ(mark, -1);
    config.answer = false;
    // Set back to 99, so that the -1 below can only come from this second read.
    mark = 99;
    EXPECT_FALSE(a.ReadWaterMarkParam(mark));
    EXPECT_EQ(mark, -1);  // written also when the core says NO
    config.answer = true;

    config.custom["Portal"] = "https://portal.example";
    std::string value = "stale";
    EXPECT_TRUE(a.ReadAppCustomParam("Portal", value));
    EXPECT_EQ(value, "https://portal.example");
    // An unknown name answers NO and also empties the text, so the value of the previous read does
    // not linger.
    EXPECT_FALSE(a.ReadAppCustomParam("Absent", value));
    EXPECT_EQ(value, "");

    config.p2p = {{7, "seven"}, {0xFFFFFFFFu, "max"}};
    // The result is merged into the caller's map: key 7 is in both and gets the new text, key 1
    // stays, and the largest 32-bit key is added unsigned, which makes three entries.
    std::map<uint64_t, std::string> found = {{7, "old"}, {1, "other"}};
    EXPECT_TRUE(a.SearchP2PSoftware(found));
    EXPECT_EQ(found, (std::map<uint64_t, std::string>{{1, "other"}, {7, "seven"}, {0xFFFFFFFFu, "max"}}));
}

// ---------------------------------------------------------------- the real configuration

class RealConfiguration : public conftest::TempHome {
protected:
    void SetUp() override {
        // The base class has to run first, because the paths used below belong to the temporary
        // home it sets up.
        conftest::TempHome::SetUp();
        const std::string product = dir_ + "/config.xml";
        // The Portal entry is what CustomParametersAndTheLoginLink reads back through the adaptor.
        conftest::WriteFile(product,
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><Version>03.09.00.01</Version>"
                            "<RoomAppID>11</RoomAppID><AppCustomParam><Param><Name>Portal</Name>"
                            "<Value>https://portal.example</Value></Param></AppCustomParam></root>\n");
        // The paths have to be set before the load, which reads from them.
        config.SetConfigPath(product.c_str(), data_.c_str());
        config.LoadConfig(nullptr);
    }
    // Declared before the adaptor, which takes its address. Members are destroyed in reverse
    // order, so the adaptor never outlives the configuration it points to.
    CConfConfig config;
    ConfConfigAdaptor adaptor{&config};
};

TEST_F(RealConfiguration, DefaultsComeFromTheCore) {
    auto net = std::make_shared<NetworkParamObj>();
    adaptor.GetDefaultNetParam(net);
    EXPECT_EQ(net->dwServerPort, 1089u);
    EXPECT_EQ(net->bSetServerPort, 0);
    EXPECT_EQ(net->bUserProxy, 0);
    EXPECT_EQ(net->bEnableQos, 0);
    // Only checked as not zero, since any such value means that the switch is on.
    EXPECT_NE(net->bPreferLoginIP, 0);
    EXPECT_NE(net->bReuseUdpPort, 0);
    EXPECT_EQ(net->dwMTU, 1024u);
    // The nested proxy mirror is followed without a check, so the call has to leave it non-null.
    EXPECT_EQ(net->Proxy->nProxyType, static_cast<int32_t>(WNET_PROXY_SOCKS5));
    EXPECT_EQ(net->Proxy->wProxyPort, 1080);

    auto keys = std::make_shared<HotKeyDefObj>();
    // Values other than the defaults, so the zeros below prove that the mirror was overwritten and
    // not just left alone.
    keys->bEnableHotKey = 1;
    keys->dwKeyQuit = 9;
    EXPECT_TRUE(adaptor.GetDefaultHotKeyDefParam(keys));
    EXPECT_EQ(keys->bEnableHotKey, 0);
    EXPECT_EQ(keys->dwKeyQuit, 0u);

    auto osd = std::make_shared<VideoOSDParamObj>();
    adaptor.GetDefaultOSDParam(osd);
    EXPECT_EQ(osd->DateTime->nPos, 3);
    EXPECT_EQ(osd->DateTime->dwColor, 0xFF8000u);
    EXPECT_EQ(osd->UserName->nPos, 1);
}

TEST_F(RealConfiguration, NumbersAreCutOnTheWayIn) {
    // 2^32 + 5 is 4294967301; its low 32 bits are 5, and that is what the next read returns.
    EXPECT_TRUE(adaptor.WriteWaterMarkParam((1ll << 32) + 5));
    int64_t mark = 0;
    adaptor.ReadWaterMarkParam(mark);
    EXPECT_EQ(mark, 5);
    // The cut must keep the sign: -1 comes back as -1 and not as 4294967295.
    EXPECT_TRUE(adaptor.WriteWaterMarkParam(-1));
    adaptor.ReadWaterMarkParam(mark);
    EXPECT_EQ(mark, -1);

    auto record = std::make_shared<RecordParamObj>();
    // Exactly 2^32 has only zeros in its low 32 bits, so the size arrives as 0.
    record->dwMaxFileSize = 1ull << 32;
    EXPECT_TRUE(adaptor.WriteRecordParam(record));
    auto back = std::make_shared<RecordParamObj>();
    // Starts at 3, so the 0 below shows that the read really replaced the field.
    back->dwMaxFileSize = 3;
    adaptor.ReadRecordParam(back);
    EXPECT_EQ(back->dwMaxFileSize, 0u);
}

TEST_F(RealConfiguration, APlayListReadTwiceIsHeldOnce) {
    auto share = std::make_shared<MediaShareParamObj>();
    share->lsPlayList = {"one.mp4", "two.mp4"};
    ASSERT_TRUE(adaptor.WriteMediaShareParam(share));
    auto fresh = std::make_shared<MediaShareParamObj>();
    adaptor.ReadMediaShareParam(fresh);
    // The second read goes into the same mirror. The list has to be replaced and not appended to,
    // or it would hold four names instead of two.
    adaptor.ReadMediaShareParam(fresh);
    EXPECT_EQ(fresh->lsPlayList, (std::vector<std::string>{"one.mp4", "two.mp4"}));
}

TEST_F(RealConfiguration, CustomParametersAndTheLoginLink) {
    std::string value = "x";
    EXPECT_TRUE(adaptor.ReadAppCustomParam("Portal", value));
    EXPECT_EQ(value, "https://portal.example");
    EXPECT_FALSE(adaptor.ReadAppCustomParam("Absent", value));
    EXPECT_TRUE(value.empty());

    // The map is not cleared by a search. The size of 1 below means that nothing was added and the
    // entry already present stayed, while the answer is still yes.
    std::map<uint64_t, std::string> found = {{1, "kept"}};
    EXPECT_TRUE(adaptor.SearchP2PSoftware(found));
    EXPECT_EQ(found.size(), 1u);

    // A typed server that is empty builds nothing and keeps the old link.
    auto login = std::make_shared<LoginParamObj>();
    login->bSetServerAddr = 1;
    login->strLoginAddrLink = "old";
    EXPECT_FALSE(adaptor.MakeLoginAddrLink(login, std::make_shared<NetworkParamObj>()));
    EXPECT_EQ(login->strLoginAddrLink, "old");
    // The only change to the login mirror since the refused call, so it is the server address that
    // makes the difference.
    login->strLastServerAddr = "127.0.0.1";
    auto net = std::make_shared<NetworkParamObj>();
    // With this switch on, the typed port 2089 goes into the link; the default would be 1089.
    net->bSetServerPort = 1;
    net->dwServerPort = 2089;
    EXPECT_TRUE(adaptor.MakeLoginAddrLink(login, net));
    EXPECT_EQ(login->strLoginAddrLink, "TCP:127.0.0.1:2089");
}

TEST_F(RealConfiguration, AProxyReadAndWrittenAgainStaysInTheSettingsFile) {
    NetworkParam stored;
    // Starts from the defaults, so the fields not set below hold usable values when the record is
    // written.
    config.GetDefaultNetParam(stored);
    stored.bUserProxy = 1;
    stored.strProxyAddr = "proxy.example.org";
    stored.Proxy.dwType = WNET_PROXY_HTTP;
    stored.Proxy.wProxyPort = 3128;
    // Copied into fixed character arrays without a length check, so a changed test text has to fit
    // together with its terminating zero.
    std::strcpy(stored.Proxy.szUserName, "proxyuser");
    std::strcpy(stored.Proxy.szPassword, "proxy-secret-1");
    ASSERT_TRUE(config.WriteNetParam(stored));

    // The login window's road: read into a mirror, write it back.
    auto net = std::make_shared<NetworkParamObj>();
    ASSERT_TRUE(adaptor.ReadNetParam(net));
    // Changes one unrelated field on purpose: the write stores the whole record, so any proxy
    // field lost in the mirror would also be lost in the file.
    net->dwServerPort = 2089;
    ASSERT_TRUE(adaptor.WriteNetParam(net));

    // Has to hold before the queries below, which make sense only on well-formed XML.
    ASSERT_TRUE(conftest::XmlLintAccepts(file_));
    EXPECT_EQ(conftest::XPathString(file_, "/Root/Network/ProxyAddr"), "proxy.example.org");
    EXPECT_EQ(conftest::XPathString(file_, "/Root/Network/ProxyPort"), "3128");
    EXPECT_EQ(conftest::XPathString(file_, "/Root/Network/ProxyType"), std::to_string(WNET_PROXY_HTTP));
    EXPECT_EQ(conftest::XPathString(file_, "/Root/Network/ServerPort"), "2089");
    // The password must not stand in the settings file as plain text. The check at the end shows
    // that the core can still give it back.
    EXPECT_EQ(conftest::ReadFile(file_).find("proxy-secret-1"), std::string::npos);
    // A fresh record, so the user name and password compared below can't be left over from the one
    // that was stored.
    NetworkParam again;
    config.ReadNetParam(again);
    EXPECT_STREQ(again.Proxy.szPassword, "proxy-secret-1");
    EXPECT_STREQ(again.Proxy.szUserName, "proxyuser");
}

}  // namespace
