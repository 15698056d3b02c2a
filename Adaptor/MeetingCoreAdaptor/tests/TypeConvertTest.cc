// The record converters both ways: widths, texts (invalid UTF-8, a NUL in
// the middle, fields too short for them), lists and maps written into what
// the mirror already holds, and the copies of a user's channel manager.
#include <gtest/gtest.h>

#include <cstring>

#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "FileManager/IFileManager.h"
#include "meetingcore/records/VideoChannelManager.h"

namespace {

// The low 32 bits of this value are 5, so a field cut to 32 bits reads 5. That differs from zero,
// from a clamped maximum and from the whole value, so each outcome can be told apart.
constexpr uint64_t kBig = (1ull << 32) + 5;

// Fills a user with values near the edges of their types, so that a wrong width or sign shows up
// after a conversion. The channel manager is filled through AddChannel because the tests compare
// its map and count.
RoomUserInfo SampleUser() {
    RoomUserInfo u;
    u.dwUserID = 0x80000001u;  // above 2^31
    u.nSeatList = -3;
    // As a signed 32-bit number this is -2, so a widening that went through a signed type would
    // fill the upper half of the mirror's field with ones.
    u.dwPrivateTalkDstUserID = 0xFFFFFFFEu;
    u.TerminalType = 4;
    u.bUserState = 1;
    u.bUserRight = 3;
    u.bSex = 2;
    u.bDataState = 2;
    // The largest value of an unsigned byte. Read through a signed byte it would come back as -1.
    u.bEnableWaterMark = 255;
    // Must not be zero: the tests show that this field stays behind by finding 0 in the mirror and
    // in the record read back.
    u.dwBuyServer = 9;
    u.audioChannel = AudioChannel{1, 2, 3, 2, 1, 77, "mic"};
    VideoChannel v1{0, 0, 1, 2, 1, 0, "front"};
    VideoChannel v2{5, 1, 2, 0, 0, 1, "side"};
    u.vclMgr.AddChannel(v1);
    u.vclMgr.AddChannel(v2);
    u.vclMgr.m_nCurVirtualDev = 4;
    u.strNickName = "Ann";
    u.strEMail = "ann@example.org";
    return u;
}

TEST(TypeConvert, RoomUserSurvivesTheRoundTripExceptWhatDoesNotCross) {
    RoomUserInfo user = SampleUser();
    auto mirror = std::make_shared<RoomUserInfoObj>();
    // ASSERT rather than EXPECT, because the checks below look through pointers inside the mirror
    // and mean nothing if the conversion refused.
    ASSERT_TRUE(QVTypeConvert::CPPTOOC(user, mirror));
    EXPECT_EQ(mirror->dwUserID, 0x80000001u);
    EXPECT_EQ(mirror->dwPrivateTalkDstUserID, 0xFFFFFFFEu);
    EXPECT_EQ(mirror->dwBuyServer, 0u);  // not a mirrored field
    EXPECT_EQ(mirror->audioChannel->dwSourceID, 0u);
    EXPECT_EQ(mirror->vclMgr->getChannelCount(), 2u);

    RoomUserInfo back;
    // The mirror holds 0 here and the sample user holds 77, so 12 after the conversion can only
    // mean that the field was not written at all.
    back.audioChannel.dwSourceID = 12;
    ASSERT_TRUE(QVTypeConvert::OCTOCPP(mirror, back));
    EXPECT_EQ(back.dwUserID, user.dwUserID);
    EXPECT_EQ(back.nSeatList, -3);
    EXPECT_EQ(back.bEnableWaterMark, 255);
    EXPECT_EQ(back.dwBuyServer, 0u);
    EXPECT_EQ(back.audioChannel.dwSourceID, 12u);  // the record's own stays
    EXPECT_EQ(back.audioChannel.strName, "mic");
    // Compares the ids and the channels together, so a lost channel, a changed key or a changed
    // field fails here.
    EXPECT_EQ(back.vclMgr.GetChannelMap(), user.vclMgr.GetChannelMap());
    EXPECT_EQ(back.vclMgr.m_nCurVirtualDev, 4);
    EXPECT_EQ(back.strNickName, "Ann");
    EXPECT_EQ(back.strEMail, "ann@example.org");
}

// The mirror's numbers are wider than the record's. Going to the record drops the upper bits,
// neither clamping the value nor refusing the conversion: 2^32 + 5 becomes 5.
TEST(TypeConvert, MirrorNumbersAboveThirtyTwoBitsKeepTheirLowBits) {
    auto user = std::make_shared<RoomUserInfoObj>();
    user->dwUserID = kBig;
    RoomUserInfo record;
    QVTypeConvert::OCTOCPP(user, record);
    EXPECT_EQ(record.dwUserID, 5u);
    // The mirror is only read in this direction, so its wide value must still be whole.
    EXPECT_EQ(user->dwUserID, kBig);

    auto rec = std::make_shared<RecordParamObj>();
    // Exactly 2^32 has no low bits set, so a size this large arrives in the record as 0.
    rec->dwMaxFileSize = 1ull << 32;
    RecordParam r;
    QVTypeConvert::OCTOCPP(rec, r);
    EXPECT_EQ(r.dwMaxFileSize, 0u);
}

TEST(TypeConvert, EachConversionHandsTheAdaptorANewCopyOfTheManager) {
    RoomUserInfo user = SampleUser();
    auto mirror = std::make_shared<RoomUserInfoObj>();
    QVTypeConvert::CPPTOOC(user, mirror);
    CVideoChannelManager* first = mirror->vclMgr->videoChannelManager();
    ASSERT_NE(first, nullptr);
    // The mirror must not point at the manager inside the user, which would tie the adaptor to the
    // lifetime of the record.
    EXPECT_NE(first, &user.vclMgr);
    // The second result is checked only for being there. Comparing it with the first pointer would
    // prove nothing, since an allocator may hand out a freed address again.
    QVTypeConvert::CPPTOOC(user, mirror);
    EXPECT_NE(mirror->vclMgr->videoChannelManager(), nullptr);
    // A change through the adaptor stays in the copy.
    mirror->vclMgr->rmvChannel(1);
    EXPECT_EQ(mirror->vclMgr->getChannelCount(), 1u);
    EXPECT_EQ(user.vclMgr.GetChannelCount(), 2u);
}

TEST(TypeConvert, AnAdaptorWithoutAManagerLeavesTheRecordsChannels) {
    // A default-constructed adaptor holds no manager. That is different from holding an empty one,
    // so it must not count as an instruction to clear the record.
    auto adaptor = std::make_shared<VideoChannelMgrAdaptor>();
    CVideoChannelManager manager;
    VideoChannel v{0, 0, 1, 2, 0, 0, "x"};
    manager.AddChannel(v);
    EXPECT_FALSE(QVTypeConvert::OCTOCPP(adaptor, manager));
    EXPECT_EQ(manager.GetChannelCount(), 1u);
}

// The two directions differ on purpose of the caller's data: entries the mirror already has under
// other keys survive, while the record's map ends up with the converted keys alone.
TEST(TypeConvert, ChannelMapsMergeTowardTheMirrorAndReplaceTowardTheRecord) {
    std::map<uint32_t, VideoChannel> record;
    record[1] = VideoChannel{0, 0, 1, 2, 0, 0, "one"};
    record[2] = VideoChannel{0, 0, 2, 0, 0, 0, "two"};
    VideoChannelDict dict;
    dict[3] = std::make_shared<VideoChannelObj>();
    QVTypeConvert::CPPTOOC(record, dict);
    // Key 3 was there before and keys 1 and 2 are added, which makes three.
    EXPECT_EQ(dict.size(), 3u);
    EXPECT_EQ(dict.at(1)->strName, "one");

    // The key decides the id, whatever the channel's own bID says.
    VideoChannelDict from;
    from[1] = std::make_shared<VideoChannelObj>();
    from[1]->bID = 7;
    from[2] = std::make_shared<VideoChannelObj>();
    // An entry without an object is skipped, so only keys 1 and 2 reach the record and its size is
    // 2, not 3.
    from[4] = nullptr;
    std::map<uint32_t, VideoChannel> to;
    // Key 3 is absent from the source, so finding it afterwards would mean that the map was merged
    // instead of replaced.
    to[3] = VideoChannel{};
    QVTypeConvert::OCTOCPP(from, to);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to.at(1).bID, 7);
    EXPECT_EQ(to.count(3), 0u);

    // An id that reads negative as a signed number comes back whole.
    std::map<uint32_t, VideoChannel> high;
    // The dictionary's key is signed, so 0xFFFFFFFF is stored as -1. Converting -1 back to an
    // unsigned 32-bit number is modulo 2^32 and restores the same id.
    high[0xFFFFFFFFu] = VideoChannel{};
    VideoChannelDict keyed;
    QVTypeConvert::CPPTOOC(high, keyed);
    EXPECT_EQ(keyed.begin()->first, -1);
    std::map<uint32_t, VideoChannel> again;
    QVTypeConvert::OCTOCPP(keyed, again);
    EXPECT_EQ(again.begin()->first, 0xFFFFFFFFu);
}

TEST(TypeConvert, TextListsAppendTowardTheRecordAndReplaceTowardTheMirror) {
    auto login = std::make_shared<LoginParamObj>();
    login->lsServerAddr = {"first", "second"};
    LoginParam record;
    // The existing item shows that new ones are added behind it. A caller that converts twice into
    // one record therefore gets the texts twice, unless it clears the list first.
    record.lsServerAddr = {"old"};
    QVTypeConvert::OCTOCPP(login, record);
    EXPECT_EQ(record.lsServerAddr, (std::list<std::string>{"old", "first", "second"}));

    LoginParam stored;
    stored.lsUserName = {"ann", "bob"};
    // Three old items against two new ones: writing over the old items without shortening the list
    // would leave a third one behind.
    login->lsUserName = {"stale", "stale", "stale"};
    QVTypeConvert::CPPTOOC(stored, login);
    EXPECT_EQ(login->lsUserName, (std::vector<std::string>{"ann", "bob"}));
}

TEST(TypeConvert, RecordTextsCrossAsUtf8UpToTheirFirstNul) {
    struct Case {
        const char* name;
        std::string record;
        std::string mirror;
    };
    // The NUL case passes its length, 6 + 1 + 5 = 12, because a string built from the literal
    // alone would already stop at the NUL. In the four invalid cases the whole text becomes empty:
    // the good bytes before the fault are not kept, and no replacement character is put in.
    const Case cases[] = {
        {"plain", "Board room", "Board room"},
        {"two-byte and four-byte characters", "r\xC3\xA9union \xF0\x9F\x8E\x89",
         "r\xC3\xA9union \xF0\x9F\x8E\x89"},
        {"NUL in the middle", std::string("before\0after", 12), "before"},
        {"a lone continuation byte", "bad\x80text", ""},
        {"an overlong form", "\xC0\xAF", ""},
        {"a surrogate", "\xED\xA0\x80", ""},
        {"cut inside a character", "end\xE2\x82", ""},
    };
    for (const Case& c : cases) {
        RoomInfo room;
        room.strRoomName = c.record;
        auto mirror = std::make_shared<RoomInfoObj>();
        // The old text makes sure that an empty result was really written, not merely found in a
        // new mirror.
        mirror->strRoomName = "left over from another room";
        // An invalid text does not make the conversion fail: the return value stays true and only
        // that field is emptied. The case's name is printed because all cases share these lines.
        ASSERT_TRUE(QVTypeConvert::CPPTOOC(room, mirror)) << c.name;
        EXPECT_EQ(mirror->strRoomName, c.mirror) << c.name;
    }
    // Toward the record a mirror text ends at its first NUL as well.
    auto sys = std::make_shared<SysParamObj>();
    // The length of 6 counts three characters, the NUL and two more, so the part after the NUL is
    // really in the string and has to be cut off by the converter.
    sys->strUpgradeSilentVersion = std::string("1.2\0.3", 6);
    SysParam record;
    QVTypeConvert::OCTOCPP(sys, record);
    EXPECT_EQ(record.strUpgradeSilentVersion, "1.2");
    // A list keeps its invalid item, as an empty text.
    std::vector<std::string> texts;
    QVTypeConvert::CPPTOOC(std::list<std::string>{"a", "\xFF", "c"}, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "", "c"}));
    // TextOrNil reports invalid bytes and a null pointer as no value, which lets a caller tell
    // them from a text that is merely empty. In the list above the same invalid item turns into an
    // empty text, so that the positions of its neighbours hold.
    EXPECT_EQ(QVTypeConvert::TextOrNil("\xFF"), std::nullopt);
    EXPECT_EQ(QVTypeConvert::TextOrNil(nullptr), std::nullopt);
}

TEST(TypeConvert, WideTextsCrossEveryCharacter) {
    // The second name has a length of 8 so that its NUL and the tail are part of it. The third is
    // a lone surrogate, which stands for no character.
    std::list<std::wstring> names = {L"Mic \u00e9\U0001F3A4", std::wstring(L"cut\0here", 8), L"\xD800"};
    std::vector<std::string> mirror;
    QVTypeConvert::CPPTOOC(names, mirror);
    // Wide texts treat a bad unit differently from byte texts: it becomes U+FFFD, the bytes EF BF
    // BD, and the text is not emptied. The NUL still ends a text, so only "cut" is left.
    EXPECT_EQ(mirror, (std::vector<std::string>{"Mic \xC3\xA9\xF0\x9F\x8E\xA4", "cut", "\xEF\xBF\xBD"}));
    std::list<std::wstring> back;
    QVTypeConvert::OCTOCPP(std::vector<std::string>{"Mic \xC3\xA9\xF0\x9F\x8E\xA4"}, back);
    EXPECT_EQ(back.front(), L"Mic \u00e9\U0001F3A4");
}

TEST(TypeConvert, TheProxyCrossesBothWaysAndFitsItsFields) {
    NetworkParam stored;
    stored.bUserProxy = 1;
    stored.Proxy.dwType = WNET_PROXY_HTTP;
    std::strcpy(stored.Proxy.szProxyHost, "10.1.2.3");
    stored.Proxy.wProxyPort = 3128;
    std::strcpy(stored.Proxy.szUserName, "proxyuser");
    std::strcpy(stored.Proxy.szPassword, "proxy-secret");
    stored.strProxyAddr = "proxy.example.org";
    auto mirror = std::make_shared<NetworkParamObj>();
    QVTypeConvert::CPPTOOC(stored, mirror);
    EXPECT_EQ(mirror->Proxy->nProxyType, static_cast<int32_t>(WNET_PROXY_HTTP));
    EXPECT_EQ(mirror->Proxy->strProxyIP, "10.1.2.3");
    EXPECT_EQ(mirror->Proxy->wProxyPort, 3128);
    EXPECT_EQ(mirror->Proxy->strPassword, "proxy-secret");
    EXPECT_EQ(mirror->strProxyAddr, "proxy.example.org");

    // Braces zero the whole structure, so a text found in it afterwards can only come from the
    // mirror.
    NetworkParam written{};
    QVTypeConvert::OCTOCPP(mirror, written);
    EXPECT_EQ(written.Proxy.dwType, WNET_PROXY_HTTP);
    EXPECT_STREQ(written.Proxy.szProxyHost, "10.1.2.3");
    EXPECT_EQ(written.Proxy.wProxyPort, 3128);
    EXPECT_STREQ(written.Proxy.szUserName, "proxyuser");
    EXPECT_STREQ(written.Proxy.szPassword, "proxy-secret");
    EXPECT_EQ(written.strProxyAddr, "proxy.example.org");

    // Over-long texts: at most the field less one byte, never half a
    // character, always terminated.
    mirror->Proxy->strProxyIP = std::string(40, 'h');
    // The text is 64 bytes long and 63 may be kept. Cutting there would leave the first byte of
    // the last character alone, so the cut moves back to 62.
    mirror->Proxy->strUserName = std::string(62, 'u') + "\xC3\xA9";  // the character would end at byte 64
    QVTypeConvert::OCTOCPP(mirror, written);
    EXPECT_EQ(std::string(written.Proxy.szProxyHost), std::string(31, 'h'));
    EXPECT_EQ(std::string(written.Proxy.szUserName), std::string(62, 'u'));

    // A host field without a terminator ends at the end of the field.
    NetworkParam full;
    // Fills all 32 bytes, leaving no terminator, so the reader has to stop at the field's size and
    // not search for a NUL beyond it.
    std::memset(full.Proxy.szProxyHost, 'x', sizeof full.Proxy.szProxyHost);
    QVTypeConvert::CPPTOOC(full, mirror);
    EXPECT_EQ(mirror->Proxy->strProxyIP, std::string(32, 'x'));

    // Without a proxy object the record gets type and port 0, the texts stay.
    mirror->Proxy = nullptr;
    NetworkParam kept;
    std::strcpy(kept.Proxy.szProxyHost, "keep");
    // Type and port start out non-zero, so the zeros expected below must have been written by the
    // conversion.
    kept.Proxy.dwType = WNET_PROXY_SOCKS5;
    kept.Proxy.wProxyPort = 1080;
    QVTypeConvert::OCTOCPP(mirror, kept);
    EXPECT_EQ(kept.Proxy.dwType, 0u);
    EXPECT_EQ(kept.Proxy.wProxyPort, 0);
    EXPECT_STREQ(kept.Proxy.szProxyHost, "keep");
}

TEST(TypeConvert, RoomsCrossWholeBothWays) {
    RoomInfo room;
    room.dwRoomID = 0x90000000u;
    room.wRoomAppID = 11;
    room.strRoomName = "Board room";
    room.strRoomNodeID = "node-7";
    room.lsService = {{"TCP:1.2.3.4:5", "media"}, {"TCP:1.2.3.4:6", "files"}};
    room.bRoomLock = 1;
    // A negative time checks that the sign survives in both directions.
    room.tStartTime = -42;
    auto mirror = std::make_shared<RoomInfoObj>();
    QVTypeConvert::CPPTOOC(room, mirror);
    ASSERT_EQ(mirror->lsService.size(), 2u);
    EXPECT_EQ(mirror->lsService[1]->strSrvName, "files");
    RoomInfo back;
    ASSERT_TRUE(QVTypeConvert::OCTOCPP(mirror, back));
    // Compares whole records, so a field that the converter leaves out fails here as soon as its
    // value above differs from the default.
    EXPECT_EQ(back, room);

    // The list starts with one mirror in it. Two rooms must give a size of 2, not 3, since the
    // list is replaced in this direction.
    std::vector<std::shared_ptr<RoomInfoObj>> list = {std::make_shared<RoomInfoObj>()};
    QVTypeConvert::CPPTOOC(std::list<RoomInfo>{room, RoomInfo{}}, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->strRoomName, "Board room");
}

TEST(TypeConvert, ConfigurationConvertsIntoTheMirrorsItHolds) {
    ClientConfig config;
    config.strProductName = "Product";
    config.wRoomAppID = 11;
    config.ClientCapa.nDownloadBitrate = 1000;
    config.lsDefServer = {"a.example", "b.example"};
    config.mapAppCustomParam = {{"k1", "v1"}, {"k2", "v2"}};
    config.config.bEnableVideo = 1;
    config.config.bEnableWEB = 1;
    config.config.dwVideoWidth = 720;
    auto mirror = std::make_shared<ClientConfigObj>();
    // Keeps the held objects so that their identity can be compared later. Code that already
    // shares them sees the new values only if the conversion writes into them and does not swap
    // them for new ones.
    const auto capa = mirror->ClientCapa;
    const auto room = mirror->config;
    mirror->mapAppCustomParam["k0"] = "kept";
    // The record says 1 and the mirror 5, so a 5 afterwards proves that the field was skipped.
    mirror->config->bEnableWEB = 5;
    QVTypeConvert::CPPTOOC(config, mirror);
    EXPECT_EQ(mirror->ClientCapa, capa);
    EXPECT_EQ(mirror->config, room);
    EXPECT_EQ(mirror->ClientCapa->nDownloadBitrate, 1000);
    EXPECT_EQ(mirror->config->dwVideoWidth, 720u);
    EXPECT_EQ(mirror->config->bEnableWEB, 5);  // does not cross
    // The map is merged: k1 and k2 join k0, which the record does not know.
    EXPECT_EQ(mirror->mapAppCustomParam.size(), 3u);

    // Toward the record: a name already present keeps its value.
    ClientConfig back;
    // The mirror has "v1" for this name. Entries are only inserted toward the record, so "old"
    // wins, while k0 is new and comes in.
    back.mapAppCustomParam["k1"] = "old";
    QVTypeConvert::OCTOCPP(mirror, back);
    EXPECT_EQ(back.mapAppCustomParam.at("k1"), "old");
    EXPECT_EQ(back.mapAppCustomParam.at("k0"), "kept");
    EXPECT_EQ(back.lsDefServer, config.lsDefServer);
    EXPECT_EQ(back.config.bEnableWEB, 0);
    // A missing capability reads as zeros.
    mirror->ClientCapa = nullptr;
    QVTypeConvert::OCTOCPP(mirror, back);
    // The previous conversion left 1000 here, so 0 means that the missing object reset the field
    // and did not merely leave it alone.
    EXPECT_EQ(back.ClientCapa.nDownloadBitrate, 0);
}

TEST(TypeConvert, GroupRoomUsersCrossOnlyIntoADictionaryThatExists) {
    GroupRoomInfo group;
    group.dwRoomID = 3;
    group.strTheme = "breakout";
    group.mapUser[1002] = GroupRoomUser{1002, 2};
    auto mirror = std::make_shared<GroupRoomInfoObj>();
    QVTypeConvert::CPPTOOC(group, mirror);
    // A missing dictionary stays missing while the other fields still cross, so the caller has to
    // create one before it can receive the users.
    EXPECT_EQ(mirror->mapUser, nullptr);
    EXPECT_EQ(mirror->strTheme, "breakout");
    mirror->mapUser = std::make_shared<GroupRoomUserDict>();
    QVTypeConvert::CPPTOOC(group, mirror);
    ASSERT_EQ(mirror->mapUser->size(), 1u);
    EXPECT_EQ(mirror->mapUser->at(1002)->bUserRight, 2);

    (*mirror->mapUser)[kBig] = std::make_shared<GroupRoomUserObj>();
    GroupRoomInfo back;
    // The mirror has 2 for this user. A 9 afterwards shows that an entry already in the record is
    // not overwritten.
    back.mapUser[1002] = GroupRoomUser{1002, 9};
    QVTypeConvert::OCTOCPP(mirror, back);
    EXPECT_EQ(back.mapUser.at(1002).bUserRight, 9);  // kept
    // The key 2^32 + 5 is cut to 32 bits and lands under 5.
    EXPECT_EQ(back.mapUser.count(5), 1u);
}

TEST(TypeConvert, NilMirrorsChangeNothing) {
    RoomUserInfo user = SampleUser();
    // Both directions answer false for a null mirror and leave the other side as it was. The
    // nickname checked below would be lost if the record were cleared first.
    EXPECT_FALSE(QVTypeConvert::CPPTOOC(user, std::shared_ptr<RoomUserInfoObj>()));
    EXPECT_FALSE(QVTypeConvert::OCTOCPP(std::shared_ptr<RoomUserInfoObj>(), user));
    EXPECT_EQ(user.strNickName, "Ann");
    EXPECT_FALSE(QVTypeConvert::OCTOCPP(std::shared_ptr<RoomInfoObj>(), *std::make_unique<RoomInfo>()));
    // A remote audio mirror without its parameters takes nothing.
    RemoteAudioParam remote;
    remote.lsCapDevice = {L"mic"};
    auto mirror = std::make_shared<RemoteAudioParamObj>();
    mirror->param = nullptr;
    // This list does not belong to the missing parameters, so finding it unchanged shows that the
    // conversion gives up before it writes anything.
    mirror->lsCapDevice = {"kept"};
    EXPECT_FALSE(QVTypeConvert::CPPTOOC(remote, mirror));
    EXPECT_EQ(mirror->lsCapDevice, std::vector<std::string>{"kept"});
}

TEST(TypeConvert, WindowStateAndTilesCrossInOrder) {
    RoomWndState state;
    state.bMode = 4;
    state.fullVideoMedia = {0xF0000000u, 2};
    auto mirror = std::make_shared<RoomWndStateObj>();
    // The nested object is kept to check that it is filled in place and not replaced.
    const auto kept = mirror->fullVideoMedia;
    QVTypeConvert::CPPTOOC(state, mirror);
    EXPECT_EQ(mirror->fullVideoMedia, kept);
    EXPECT_EQ(mirror->fullVideoMedia->dwUserID, 0xF0000000u);
    mirror->fullVideoMedia = nullptr;
    RoomWndState back;
    // Non-zero values, so that the reset caused by the missing nested object can be seen.
    back.fullVideoMedia = {9, 9};
    QVTypeConvert::OCTOCPP(mirror, back);
    EXPECT_EQ(back.fullVideoMedia, FullVideoMedia{});

    std::vector<std::shared_ptr<RecordVideoItemPosObj>> tiles;
    QVTypeConvert::CPPTOOC(std::list<RECORD_VIDEOITEMPOS>{{1, 0, 1}, {2, 1, 2}}, tiles);
    // Puts a null between two tiles. It must be skipped without leaving an empty position or
    // changing the order of the others.
    tiles.insert(tiles.begin() + 1, nullptr);
    std::list<RECORD_VIDEOITEMPOS> positions;
    QVTypeConvert::OCTOCPP(tiles, positions);
    EXPECT_EQ(positions, (std::list<RECORD_VIDEOITEMPOS>{{1, 0, 1}, {2, 1, 2}}));
}

TEST(TypeConvert, FileListItemsNeverReadPastTheirFields) {
    WFILELISTITEM item{};
    // Fills the name to its last character, so the reader has to stop after 64 characters by the
    // field's size alone.
    for (auto& ch : item.FileName) ch = L'n';  // no terminator
    item.FileSize = 0xFFFFFFFFu;
    // The record's type is signed and the mirror's is not: -1 keeps its 16 bits and reads 0xFFFF,
    // without a sign spreading into the wider number.
    item.FileType = -1;
    std::memset(item.ServerAddrLink, 'a', sizeof item.ServerAddrLink);
    auto mirror = std::make_shared<FileListItemObj>();
    QVTypeConvert::CPPTOOC(item, mirror);
    EXPECT_EQ(mirror->strFileName, std::string(64, 'n'));
    EXPECT_EQ(mirror->dwFileSize, 0xFFFFFFFFu);
    EXPECT_EQ(mirror->wFileType, 0xFFFF);
    EXPECT_EQ(mirror->strFileServerAddrLink.size(), 512u);
    EXPECT_EQ(mirror->guidParent, "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
