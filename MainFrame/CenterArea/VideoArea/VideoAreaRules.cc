/*
 * Decides visibility, geometry, receive stops and tile menu behaviour from the values passed in,
 * keeping no state between calls. Callers collect the facts about tiles and users first, then
 * carry out the returned positions, item states or requests themselves. The order of returned
 * stops and requests is part of the result.
 */
#include "MainFrame/CenterArea/VideoArea/VideoAreaRules.h"

#include <algorithm>
#include <cmath>

namespace mainframe::rules {

bool videoAreaVisible(const RoomWndStateObj& s) {
    if (s.bMode == LayoutMode::kVideo) return true;
    if (s.bMode == LayoutMode::kStandard && s.bFull != FullScreen::kData) return true;
    if (s.bMode == LayoutMode::kTrain && s.bFull == FullScreen::kNone) return true;
    // A video shown full screen makes the area visible whatever the mode, even in the standard
    // mode with the data full screen.
    return s.fullVideoMedia && s.fullVideoMedia->dwUserID != 0;
}

// Tries the full width first: an 800x600 area gives an 800x400 box moved down by 100. If that is
// too tall, the height decides: 1000x400 gives 800x400 moved right by 100.
platform::ui::Rect twoTileBox(const platform::ui::Rect& a) {
    const double h2 = std::trunc(a.width / 2);
    const double d = std::trunc(a.height - h2);
    // One unit of missing height is tolerated, so an 802x400 area keeps its full width with a box
    // 401 high.
    if (d >= -1) return {a.x, a.y + std::trunc(d / 2), a.width, h2};
    const double w2 = std::trunc(2 * a.height);
    return {a.x + std::trunc(std::trunc(a.width - w2) / 2), a.y, w2, a.height};
}

bool mayDrag(uint8_t right, uint8_t dataState) {
    return right == UserRight::kChair || dataState == DataState::kMain;
}

std::vector<std::size_t> receiveLimitStops(uint64_t L, bool forLocalUser,
                                           const std::vector<TileFacts>& pool) {
    std::vector<std::size_t> stops;
    const uint64_t n = pool.size();
    if (n < L || forLocalUser) return stops;
    uint64_t own = 0, pub = 0;
    for (const auto& t : pool) {
        if (t.own)
            ++own;
        else if (t.published)
            ++pub;
    }
    // The local user's own tiles take no place in the limit, so they are neither counted nor
    // stopped.
    const uint64_t N = n - own;
    if (N < L) return stops;
    // Unsigned as the room's limit is: with a limit of 0, L - 1 wraps, so no
    // published video is stopped and only unpublished tiles are (0 reads as
    // "no limit on published videos").
    const uint64_t keep = L - 1;
    uint64_t ep = pub > keep ? pub - keep : 0;
    // Together the two quotas come to N - keep, which leaves one place for the new video. With a
    // limit of 4 and five other tiles, four of them published, keep is 3, ep is 1 and eu is 1, so
    // three tiles remain.
    uint64_t eu = std::min(N - keep, N - pub);
    std::vector<bool> stopped(pool.size(), false);
    // Pass 1 spares the chair and holders of the data right, pass 2 spares only those holders, and
    // pass 3 takes whoever is left. Within a pass lower positions go first, so the result is in
    // order of choice, not sorted by position.
    for (int pass = 1; pass <= 3 && (ep || eu); ++pass) {
        for (std::size_t p = 0; p < pool.size() && (ep || eu); ++p) {
            const auto& t = pool[p];
            if (t.own || stopped[p]) continue;
            const bool eligible =
                pass == 3 || (pass == 2 && t.dataState != DataState::kMain) ||
                (pass == 1 && t.userRight != UserRight::kChair && t.dataState != DataState::kMain);
            if (!eligible) continue;
            if (t.published && ep > 0) {
                --ep;
                stopped[p] = true;
                stops.push_back(p);
            } else if (!t.published && eu > 0) {
                --eu;
                stopped[p] = true;
                stops.push_back(p);
            }
        }
    }
    return stops;
}

std::array<MenuItemRule, 8> tileMenuItems(const TileMenuFacts& f) {
    std::array<MenuItemRule, 8> m{};
    const bool AV = f.audioEnabled && f.videoEnabled;
    const bool chair = f.localRight == UserRight::kChair;
    const bool power = chair || f.localMain;
    // 1: receive
    if (AV) {
        bool disabled = false;
        // The local user's own tile skips these checks. For others, a chair is exempt from the
        // rule about someone else holding the data right, but not from the listener rule for the
        // tile's user.
        if (!f.own) {
            if (f.tileUserListener) disabled = true;
            if (!chair && f.someoneMain && !f.localMain) disabled = true;
            if (f.localRight == UserRight::kListener && !f.localMain) disabled = true;
        }
        // A disabled item is shown ticked whether or not the video is received.
        m[0] = {!disabled, disabled ? true : f.received};
    } else {
        m[0] = {false, true};
    }
    m[1] = {AV && power && f.tileUserHasAudio && !f.tileUserListener, f.audioOn};
    m[2] = {AV && power && !f.tileUserListener, f.videoOn};
    m[3] = {AV && power && !f.tileUserListener, f.videoOn && f.audioOn};
    m[4] = {true, f.namesShown};
    m[5] = {f.tileState == 2 || f.tileState == 3, f.infoShown};
    m[6] = {true, false};
    m[7] = {true, false};
    return m;
}

std::vector<TileRequest> tileMenuRequests(int tag, bool videoOn, int8_t audio) {
    const auto a = [](uint8_t st) { return TileRequest{TileRequest::Audio, st}; };
    const auto v = [](uint8_t st) { return TileRequest{TileRequest::Video, st}; };
    switch (tag) {
        case 2:
            // Without an audio channel there is nothing to switch, so no request is sent.
            if (audio < 0) return {};
            return {a(audio == 1 ? AudioState::kOff : AudioState::kSpeaking)};
        case 3:
            return {v(videoOn ? VideoState::kOff : VideoState::kBroadcast)};
        case 4: {
            // Both on: both off. Otherwise what is off goes on.
            if (videoOn && audio == 1) return {v(VideoState::kOff), a(AudioState::kOff)};
            // Only what is off is switched: with the camera off and the user already speaking,
            // just the video request goes out. An audio value of -1 adds no audio request.
            std::vector<TileRequest> r;
            if (!videoOn) r.push_back(v(VideoState::kBroadcast));
            if (audio == 0) r.push_back(a(AudioState::kSpeaking));
            return r;
        }
        default:
            return {};
    }
}

}  // namespace mainframe::rules
