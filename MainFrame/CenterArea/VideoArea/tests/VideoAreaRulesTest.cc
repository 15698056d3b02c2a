// The video area's rules: visibility, the two-tile box, drag rights, the
// receive limit and the tile menu.
#include <gtest/gtest.h>

#include "MainFrame/CenterArea/VideoArea/VideoAreaRules.h"

namespace mainframe::rules {
namespace {

using platform::ui::Rect;

// Checks the free functions of the rules namespace against tables of inputs and expected results.
// They work on plain facts such as a window state, a rectangle or a list of TileFacts, so no
// widget or media backend is needed. User right 3 is the chair, 2 an attendee and 1 a listener;
// where a list comes back, its order is part of the expectation. In the visibility table below, a
// nonzero full-video user shows the area even in states that otherwise hide it, such as 2/2 and
// 6/0.
TEST(VideoAreaRules, VisibleByModeFullFlagAndFullVideo) {
    struct Case {
        uint8_t mode, full;
        uint64_t fullUser;
        bool visible;
    };
    const Case cases[] = {
        {3, 0, 0, true},  {3, 2, 0, true},  {1, 0, 0, true},  {1, 3, 0, true},
        {1, 2, 0, false}, {2, 0, 0, true},  {2, 1, 0, false}, {2, 2, 0, false},
        {2, 2, 9, true},  {6, 0, 0, false}, {6, 0, 4, true},
    };
    for (const auto& c : cases) {
        RoomWndStateObj s;
        s.bMode = c.mode;
        s.bFull = c.full;
        s.fullVideoMedia->dwUserID = c.fullUser;
        EXPECT_EQ(videoAreaVisible(s), c.visible) << int(c.mode) << "/" << int(c.full) << "/" << c.fullUser;
    }
}

TEST(VideoAreaRules, TwoTilesShareACentredTwoToOneBox) {
    // The height is half the width, 400, and the 200 left over are split, so y is 100. Where that
    // height does not fit, as with 300, the width becomes twice the height, 600, and x is (800 -
    // 600) / 2 = 100.
    EXPECT_EQ(twoTileBox({0, 0, 800, 600}), (Rect{0, 100, 800, 400}));
    EXPECT_EQ(twoTileBox({0, 0, 800, 399}), (Rect{0, 0, 800, 400}));  // d = -1 still fits
    EXPECT_EQ(twoTileBox({0, 0, 800, 300}), (Rect{100, 0, 600, 300}));
    // Halves drop their fraction: 801 / 2 gives 400, half of the remaining 201 gives 100, and the
    // area's own offset of 20 makes y 120.
    EXPECT_EQ(twoTileBox({10, 20, 801, 601}), (Rect{10, 120, 801, 400}));
}

TEST(VideoAreaRules, OnlyTheChairAndTheMainSpeakerDrag) {
    // A first argument of 3 is enough alone; otherwise the second has to be 2, and 1 does not
    // count.
    EXPECT_TRUE(mayDrag(3, 0));
    EXPECT_TRUE(mayDrag(2, 2));
    EXPECT_TRUE(mayDrag(1, 2));
    EXPECT_FALSE(mayDrag(2, 0));
    EXPECT_FALSE(mayDrag(2, 1));
    EXPECT_FALSE(mayDrag(1, 0));
}

TEST(VideoAreaRules, ReceiveLimit) {
    const TileFacts own{true, false, 2, 0};
    const TileFacts pubAttender{false, true, 2, 0};
    const TileFacts pubChair{false, true, 3, 0};
    const TileFacts pubMain{false, true, 2, 2};
    const TileFacts freeTile{};
    struct Case {
        uint64_t limit;
        bool forLocal;
        std::vector<TileFacts> pool;
        std::vector<size_t> stops;
        const char* what;
    };
    // For a remote video the rule makes room for one more, so limit 2 lets one published video
    // stay. Of chair, main speaker and attendee, the attendee at index 2 stops first, then the
    // chair at 0; with limit 1 the main speaker at 1 goes too. In the first case the video at 1
    // and the free tile at 3 stop, and the local user's tile is left alone.
    const Case cases[] = {
        {2, false, {own, pubAttender, pubAttender, freeTile}, {1, 3}, "the example: ep 1, eu 1"},
        {2, true, {own, pubAttender, pubAttender, freeTile}, {}, "the local user's own video"},
        {5, false, {own, pubAttender, pubAttender, freeTile}, {}, "pool smaller than the limit"},
        {4, false, {own, pubAttender, pubAttender, freeTile}, {}, "N below the limit"},
        {1,
         false,
         {pubChair, pubMain, pubAttender},
         {2, 0, 1},
         "passes spare the chair, then the main speaker"},
        {2, false, {pubChair, pubMain, pubAttender}, {2, 0}, "one to keep"},
        {0, false, {pubAttender, freeTile, pubAttender}, {1}, "0: published videos stay, free tiles stop"},
    };
    for (const auto& c : cases) EXPECT_EQ(receiveLimitStops(c.limit, c.forLocal, c.pool), c.stops) << c.what;
}

TEST(VideoAreaRules, TileMenuEnablingAndTicks) {
    TileMenuFacts base;
    base.audioEnabled = base.videoEnabled = true;
    base.videoOn = true;
    base.tileUserHasAudio = true;
    base.localRight = 2;
    base.tileState = 2;
    struct Case {
        const char* what;
        TileMenuFacts f;
        std::array<bool, 8> enabled;
        std::array<bool, 8> checked;
    };
    // Each row changes its own copy of base, so a change cannot leak into the next row.
    auto with = [&](auto change) {
        TileMenuFacts f = base;
        change(f);
        return f;
    };
    // Entry i belongs to menu tag i + 1. Tags 2 to 4 need the chair or the main speaker, and even
    // the chair loses them when room audio is disabled or the tile's user is a listener. Tag 6
    // needs a playing tile (state 2), yet keeps its tick on a stopped one.
    const Case cases[] = {
        {"attendee on another tile", base, {1, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 0, 1, 0, 0, 0}},
        {"chair on a non-listener",
         with([](auto& f) { f.localRight = 3; }),
         {1, 1, 1, 1, 1, 1, 1, 1},
         {0, 0, 1, 0, 1, 0, 0, 0}},
        {"audio disabled in the room",
         with([](auto& f) { f.audioEnabled = false, f.localRight = 3; }),
         {0, 0, 0, 0, 1, 1, 1, 1},
         {1, 0, 1, 0, 1, 0, 0, 0}},
        {"someone else presents",
         with([](auto& f) { f.someoneMain = true; }),
         {0, 0, 0, 0, 1, 1, 1, 1},
         {1, 0, 1, 0, 1, 0, 0, 0}},
        {"someone else presents, own tile",
         with([](auto& f) { f.someoneMain = true, f.own = true, f.received = true; }),
         {1, 0, 0, 0, 1, 1, 1, 1},
         {1, 0, 1, 0, 1, 0, 0, 0}},
        {"loading tile",
         with([](auto& f) { f.tileState = 1; }),
         {1, 0, 0, 0, 1, 0, 1, 1},
         {0, 0, 1, 0, 1, 0, 0, 0}},
        {"stopped tile",
         with([](auto& f) { f.tileState = 4, f.infoShown = true; }),
         {1, 0, 0, 0, 1, 0, 1, 1},
         {0, 0, 1, 0, 1, 1, 0, 0}},
        {"main speaker, audio and video on, names hidden",
         with([](auto& f) { f.localMain = true, f.audioOn = true, f.namesShown = false; }),
         {1, 1, 1, 1, 1, 1, 1, 1},
         {0, 1, 1, 1, 0, 0, 0, 0}},
        {"listener's tile for the chair",
         with([](auto& f) { f.localRight = 3, f.tileUserListener = true; }),
         {0, 0, 0, 0, 1, 1, 1, 1},
         {1, 0, 1, 0, 1, 0, 0, 0}},
        {"local listener",
         with([](auto& f) { f.localRight = 1; }),
         {0, 0, 0, 0, 1, 1, 1, 1},
         {1, 0, 1, 0, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto items = tileMenuItems(c.f);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(items[i].enabled, c.enabled[i]) << c.what << ", tag " << i + 1;
            EXPECT_EQ(items[i].checked, c.checked[i]) << c.what << ", tag " << i + 1;
        }
    }
}

TEST(VideoAreaRules, TileMenuRequestsTurnOnWhatIsOffAndBothOffWhenBothAreOn) {
    using R = TileRequest;
    const R audioOn{R::Audio, 2}, audioOff{R::Audio, 0}, videoOn{R::Video, 2}, videoOff{R::Video, 0};
    struct Case {
        int tag;
        bool video;
        int8_t audio;
        std::vector<R> requests;
    };
    // Audio is -1 for no channel, 0 for off and 1 for on. Tag 4 turns on what is off; with both on
    // it turns both off, video before audio. Without an audio channel it can turn the video on but
    // does not turn it off.
    const Case cases[] = {
        {2, false, 0, {audioOn}},
        {2, true, 1, {audioOff}},
        {2, true, -1, {}},  // no audio channel: nothing to ask
        {3, false, 1, {videoOn}},
        {3, true, -1, {videoOff}},
        {4, true, 1, {videoOff, audioOff}},
        {4, false, 0, {videoOn, audioOn}},
        {4, true, 0, {audioOn}},
        {4, false, 1, {videoOn}},
        {4, false, -1, {videoOn}},
        {4, true, -1, {}},
        {1, false, 0, {}},
        {5, false, 0, {}},
        {8, false, 0, {}},
        {0, false, 0, {}},
        {9, false, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tileMenuRequests(c.tag, c.video, c.audio), c.requests)
            << "tag " << c.tag << ", video " << c.video << ", audio " << int(c.audio);
}

}  // namespace
}  // namespace mainframe::rules
