// The record mirrors after construction: each one, converted into a fresh
// record, gives the record's zeros (so every field that crosses starts at 0
// or empty), and holds the sub-mirrors it owns; the few defaults of their
// own are checked by name.
#include <gtest/gtest.h>

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "meetingcore/records/VideoChannelManager.h"

namespace {

// The fixture is an empty template because the typed tests need only the type parameter. The plain
// TEST cases below can share the name NewMirror, since GoogleTest registers typed instances under
// names with an index, such as NewMirror/0.
template <typename Pair>
class NewMirror : public ::testing::Test {};

// A typed test receives one type per instance, so the mirror and the record it converts into
// travel together as a pair.
template <typename M, typename R>
struct P {
    using Mirror = M;
    using Record = R;
};

using Mirrors = ::testing::Types<
    // configuration
    P<ClientConfigObj, ClientConfig>, P<RoomConfigObj, RoomConfig>, P<CaptionParamObj, CaptionParam>,
    P<LoginParamObj, LoginParam>, P<SysParamObj, SysParam>, P<AVParamObj, AVParam>,
    P<FileParamObj, FileParam>, P<RecordParamObj, RecordParam>, P<LocalRecordParamObj, LocalRecordParam>,
    P<MediaShareParamObj, MediaShareParam>, P<MsgNotifyParamObj, MsgNotifyParam>,
    P<VideoOSDParamObj, VideoOSDParam>, P<DocShareParamObj, DocShareParam>, P<HotKeyDefObj, HotKeyDef>,
    P<tagOEMInfoObj, tagOEMInfo>,
    // conference
    P<RoomInfoObj, RoomInfo>, P<AudioChannelObj, AudioChannel>, P<VideoChannelObj, VideoChannel>,
    P<RecordVideoItemPosObj, RECORD_VIDEOITEMPOS>, P<VideoParamObj, VideoParam>, P<AudioParamObj, AudioParam>,
    P<CameraParamObj, CameraParam>, P<GroupRoomInfoObj, GroupRoomInfo>, P<GroupRoomUserObj, GroupRoomUser>>;
// Each pair in the list becomes its own instance of the typed test. A pair added there needs a
// default-constructible mirror, an OCTOCPP overload taking the two types, and operator== on the
// record.
TYPED_TEST_SUITE(NewMirror, Mirrors);

TYPED_TEST(NewMirror, CarriesTheRecordsZeros) {
    auto mirror = std::make_shared<typename TypeParam::Mirror>();
    typename TypeParam::Record record{};
    // ASSERT rather than EXPECT: after a failed conversion the comparison below would say nothing
    // about the mirror.
    ASSERT_TRUE(QVTypeConvert::OCTOCPP(mirror, record));
    EXPECT_TRUE(record == typename TypeParam::Record{});
}

TEST(NewMirror, NetworkSettingsCarryZerosAndOwnTheirProxy) {
    auto mirror = std::make_shared<NetworkParamObj>();
    // The checks below dereference Proxy, so a null one has to end the test here.
    ASSERT_NE(mirror->Proxy, nullptr);
    EXPECT_EQ(mirror->Proxy->nProxyType, 0);
    EXPECT_EQ(mirror->Proxy->wProxyPort, 0);
    EXPECT_TRUE(mirror->Proxy->strProxyIP.empty() && mirror->Proxy->strUserName.empty() &&
                mirror->Proxy->strPassword.empty());
    NetworkParam record;
    ASSERT_TRUE(QVTypeConvert::OCTOCPP(mirror, record));
    EXPECT_EQ(record.dwServerPort, 0u);
    EXPECT_EQ(record.dwMTU, 0u);
    // One sum covers five flags: a single flag starting at 1 would make it 1 and fail the check.
    EXPECT_EQ(record.bUserProxy + record.bSetServerPort + record.bEnableQos + record.bPreferLoginIP +
                  record.bReuseUdpPort,
              0);
    EXPECT_TRUE(mirror->strProxyAddr.empty());
}

TEST(NewMirror, OwnsItsSubMirrorsAndOnlyThose) {
    ClientConfigObj client;
    ASSERT_TRUE(client.ClientCapa && client.config);
    EXPECT_EQ(client.ClientCapa->nDownloadBitrate + client.ClientCapa->nClientMode, 0);
    EXPECT_TRUE(client.mapAppCustomParam.empty());
    VideoOSDParamObj osd;
    // The two must be separate objects; if they were shared, a change to one text's settings would
    // also change the other's.
    EXPECT_TRUE(osd.DateTime && osd.UserName && osd.DateTime != osd.UserName);

    RoomUserInfoObj user;
    ASSERT_TRUE(user.audioChannel && user.vclMgr);
    EXPECT_TRUE(user.audioChannel->strName.empty());
    // The adaptor exists from the start but holds no manager yet. Its calls then answer as the
    // WithoutAManager test below describes.
    EXPECT_EQ(user.vclMgr->videoChannelManager(), nullptr);

    // A group room has no user dictionary until a caller gives it one.
    GroupRoomInfoObj group;
    // The member is null, not an empty dictionary, so code that reads it must check it first.
    EXPECT_EQ(group.mapUser, nullptr);

    RemoteAudioParamObj remoteAudio;
    RemoteVideoParamItemObj remoteVideoItem;
    RemoteCameraParamObj remoteCamera;
    EXPECT_TRUE(remoteAudio.param && remoteVideoItem.param && remoteCamera.param);
}

// This mirror can't join the typed list, because its own defaults differ from those of a new
// record.
TEST(NewMirror, WindowStateStartsInModeTwoWithTheDataActive) {
    auto mirror = std::make_shared<RoomWndStateObj>();
    RoomWndState record;
    ASSERT_TRUE(QVTypeConvert::OCTOCPP(mirror, record));
    // Starting from the record's own defaults and changing two fields means the comparison also
    // checks that the remaining ones agree.
    RoomWndState expected;
    expected.bMode = 2;  // a new record has mode 1
    expected.bDataActive = 1;
    EXPECT_EQ(record, expected);
    ASSERT_NE(mirror->fullVideoMedia, nullptr);
}

TEST(NewMirror, MirrorsWithoutAWayBackStartAtZero) {
    PrivatetalkInfoObj talk;
    // These mirrors are read field by field, with no conversion to a record in between.
    EXPECT_EQ(talk.dwOptUserID + talk.dwStateUserID + talk.dwDstUserID + talk.bPrivateTalkState, 0u);
    DeptNodeInfoObj node;
    EXPECT_TRUE(node.nNodeType == 0 && node.nLevel == 0 && node.strNodeID.empty() &&
                node.strParentID.empty());
    FileListItemObj file;
    EXPECT_EQ(file.guidFile, _guid_adaptor{});
    EXPECT_EQ(file.dwFileSize + file.wFileType + file.wSubFileCount, 0u);
    VideoMixParamObj mix;
    EXPECT_EQ(mix.nWidth + mix.nBitrate + mix.nKeyFrameInterval, 0);
}

// ---------------------------------------------------------------- RoomWndStateObj

TEST(RoomWndStateObj, ComparesTheFourBytesAndTheFullScreenVideo) {
    auto a = std::make_shared<RoomWndStateObj>();
    auto b = std::make_shared<RoomWndStateObj>();
    EXPECT_TRUE(a->isEqualTo(b));
    b->fullVideoMedia->dwUserID = 7;
    EXPECT_FALSE(a->isEqualTo(b));
    // Put back to 0 so that the next inequality can come from bVideoRelayID alone.
    b->fullVideoMedia->dwUserID = 0;
    b->bVideoRelayID = 3;
    EXPECT_FALSE(a->isEqualTo(b));
    // nil reads as all zeros.
    auto zero = std::make_shared<RoomWndStateObj>();
    // A new mirror starts with mode 2 and active data, so both must be cleared before it can equal
    // nil.
    zero->bMode = 0;
    zero->bDataActive = 0;
    EXPECT_TRUE(zero->isEqualTo(nullptr));
    EXPECT_FALSE(a->isEqualTo(nullptr));
}

// copyTo writes into the sub-mirror the target already has instead of replacing the pointer, so
// anyone holding that object sees the new values.
TEST(RoomWndStateObj, CopyKeepsTheTargetsFullScreenObject) {
    auto from = std::make_shared<RoomWndStateObj>();
    from->bMode = 5;
    from->bFull = 1;
    from->bDataActive = 0;
    from->bVideoRelayID = 9;
    // The value is 4294967301; a copy that passed through 32 bits would arrive as 5.
    from->fullVideoMedia->dwUserID = (1ull << 32) + 5;
    from->fullVideoMedia->bMediaID = 2;
    auto to = std::make_shared<RoomWndStateObj>();
    const auto kept = to->fullVideoMedia;
    from->copyTo(to);
    EXPECT_TRUE(from->isEqualTo(to));
    EXPECT_EQ(to->fullVideoMedia, kept);
    EXPECT_EQ(to->fullVideoMedia->dwUserID, (1ull << 32) + 5);
    from->copyTo(nullptr);  // nothing happens
}

// ---------------------------------------------------------------- VideoChannelMgrAdaptor

std::shared_ptr<VideoChannelObj> Channel(uint8_t id, uint8_t state, const char* name = "cam") {
    auto c = std::make_shared<VideoChannelObj>();
    c->bID = id;
    c->bState = state;
    c->strName = name;
    return c;
}

TEST(VideoChannelMgrAdaptor, WithoutAManagerAnswersAsAnEmptyOne) {
    VideoChannelMgrAdaptor empty;
    auto channel = Channel(1, 2);
    // With no manager to take it, the channel is dropped without an error, and the count below
    // stays 0.
    empty.addChannel(channel);
    EXPECT_FALSE(empty.isRecvVideo());
    EXPECT_FALSE(empty.isRecvVideo(1));
    EXPECT_FALSE(empty.hasStateDone());
    EXPECT_FALSE(empty.hasVideo());
    EXPECT_FALSE(empty.getChannel(1, channel));
    EXPECT_FALSE(empty.motifyChannel(1, channel));
    EXPECT_FALSE(empty.setChannelState(1, 2));
    EXPECT_EQ(empty.getChannelCount(), 0u);
    // An unknown state reads as 255, not 0, because 0 is a state a real channel can have, as
    // channel 3 shows in the next test.
    EXPECT_EQ(empty.getChannelState(1), 255);
    EXPECT_EQ(empty.getCurVirtualDev(), -1);
    EXPECT_TRUE(empty.getChannelMap().empty());
}

// The steps build on one another: later expectations depend on the channels added, changed and
// removed before them, so their order matters.
TEST(VideoChannelMgrAdaptor, EachMessageReachesTheManagerItHolds) {
    VideoChannelMgrAdaptor adaptor;
    // The unique_ptr hands ownership of the manager to the adaptor.
    adaptor.setVideoChannelManager(std::make_unique<CVideoChannelManager>());
    adaptor.addChannel(Channel(1, 2, "front"));
    adaptor.addChannel(Channel(3, 0, "side"));
    // A null channel is ignored, which is why the count below is 2 and not 3.
    adaptor.addChannel(nullptr);
    EXPECT_EQ(adaptor.getChannelCount(), 2u);
    EXPECT_TRUE(adaptor.hasVideo());
    EXPECT_TRUE(adaptor.hasStateDone());
    EXPECT_EQ(adaptor.getChannelState(3), 0);
    EXPECT_TRUE(adaptor.setChannelState(3, 2));
    EXPECT_EQ(adaptor.getChannelState(3), 2);
    EXPECT_TRUE(adaptor.setChannelDevIndex(3, 4));
    // Setting an index on an unknown id fails and adds no channel; the map still has two entries
    // further down.
    EXPECT_FALSE(adaptor.setChannelDevIndex(9, 4));

    auto read = Channel(0, 0, "before");
    // A failed lookup leaves the caller's object as it was, so the name is still "before".
    EXPECT_FALSE(adaptor.getChannel(9, read));
    EXPECT_EQ(read->strName, "before");
    ASSERT_TRUE(adaptor.getChannel(3, read));
    EXPECT_EQ(read->strName, "side");
    // The 4 set through setChannelDevIndex comes back here, which shows that the change reached
    // the stored channel.
    EXPECT_EQ(read->nCapDevIndex, 4);

    // Changes the entry under an existing id, so the map keeps its size of 2 while the name
    // becomes "renamed".
    EXPECT_TRUE(adaptor.motifyChannel(3, Channel(3, 2, "renamed")));
    const VideoChannelDict map = adaptor.getChannelMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(3)->strName, "renamed");

    adaptor.setCurVirtualDev(2);
    EXPECT_EQ(adaptor.getCurVirtualDev(), 2);
    adaptor.rmvChannel(1);
    EXPECT_EQ(adaptor.getChannelCount(), 1u);
    // Channel 3 is still present at this point, so it is clear that makes hasVideo false.
    adaptor.clear();
    EXPECT_FALSE(adaptor.hasVideo());
}

}  // namespace
