// The video area's rules as pure functions: when the area is shown, the 2:1
// box of the two-tile layout, who may drag, which tiles the receive limit
// stops, and how the tile menu's items are enabled and ticked. The video
// area applies them; tests check them as tables. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "platform/ui/Geometry.h"

namespace mainframe::rules {

// Whether the video area is visible for a window state.
bool videoAreaVisible(const RoomWndStateObj& state);

// The box the two side-by-side tiles share: 2:1, centred in `area`.
platform::ui::Rect twoTileBox(const platform::ui::Rect& area);

// Dragging a video is for the chair and the holder of the data right.
bool mayDrag(uint8_t localUserRight, uint8_t localDataState);

// One pool tile as the receive limit sees it.
struct TileFacts {
    bool own = false;        // shows the local user
    bool published = false;  // its user's channel exists and is published
    uint8_t userRight = 0;
    uint8_t dataState = 0;
};
// The pool positions to stop so that at most `limit` videos are received
// when a video of `forLocalUser` (or another user) is about to be shown.
std::vector<std::size_t> receiveLimitStops(uint64_t limit, bool forLocalUser,
                                           const std::vector<TileFacts>& pool);

// What the tile menu is prepared from.
struct TileMenuFacts {
    bool audioEnabled = false;  // the room configuration's audio and video
    bool videoEnabled = false;
    bool videoOn = false;  // the tile user's channel exists, state not 0
    bool received = false;
    bool audioOn = false;
    bool tileUserHasAudio = false;
    bool tileUserListener = false;
    bool own = false;
    uint8_t localRight = 0;
    bool localMain = false;
    bool someoneMain = false;
    bool namesShown = true;
    bool infoShown = false;
    int32_t tileState = 0;
};
struct MenuItemRule {
    bool enabled = true;
    bool checked = false;
};
// Items by tag 1..8 (index tag - 1).
std::array<MenuItemRule, 8> tileMenuItems(const TileMenuFacts& f);

// A request the tile menu sends for the tile's user: its audio or its video
// channel to `state` (AudioState / VideoState values).
struct TileRequest {
    enum Channel { Audio, Video } channel;
    uint8_t state;
    bool operator==(const TileRequest&) const = default;
};
// The requests of the tile menu's items 2 (the word), 3 (the camera) and 4
// (both), in the order they are sent, from what the tile shows: `videoOn`
// its published camera, `audio` 1 speaking, 0 not, -1 no audio channel.
// Other tags send nothing.
std::vector<TileRequest> tileMenuRequests(int tag, bool videoOn, int8_t audio);

}  // namespace mainframe::rules
