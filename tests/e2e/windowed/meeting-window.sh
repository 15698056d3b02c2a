#!/usr/bin/env bash
# The meeting window on a real X server (Xvfb with openbox) against
# qv-localservice on free loopback ports, with two windowless drivers in
# room 1001, one of them the chair:
#   1. the client enters room 1001 by a meeting link and shows the standard
#      layout with the participant list, the chat, the status bar and the
#      video column;
#   2. the chair switches the room's layout (video mode, nine tiles, then
#      sixteen) and the window follows (the video area's log line and the
#      window's pictures);
#      then one tile, and the chair turns Alice's camera on: the tile shows
#      the client's own virtual camera through the media engine's preview,
#      and the frame number stamped in its picture rises between two
#      captures of the screen a second apart (qv-stampread reads it);
#      then four tiles, and both drivers publish their virtual cameras: the
#      client's own tile and the two received through the media server all
#      show rising frame numbers;
#   3. full screen on and off (F11; the window manager's full screen);
#   4. the client leaves through its quit sheet and ends.
# Every step leaves a PNG in the artefacts folder.
# Usage: meeting-window.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
begin_run meeting shell-failure "$@"
click_settle=0.2
isolate_user
start_service
start_x 1280x900

# ---- two windowless drivers in room 1001, each with the virtual camera;
# the first takes the chair
start_driver chair Chair 6 --timeout 120000 --virtual-devices
in_room chair Chair
start_driver guest Guest 7 --timeout 120000 --virtual-devices
in_room guest Guest
echo "chair chair-1089" >&6
for _ in $(seq 100); do grep -q "OnUserRight([0-9]*,3)" "$work/chair.log" && break; sleep 0.1; done

# ---- 1. into the room by a meeting link
QV_CAPTURE_BACKEND=virtual launch_client
hand_link Alice
xdotool key --window "$confirm" Return; xdotool keyup Return
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
notice "" "$meeting"
sleep 1
split_is 0 4 || fail "the standard layout's video column did not come"
shot "$meeting" meeting-standard

# ---- 2. the chair switches the layout; the window follows
echo "layout 3 split=9" >&6
split_is 9 9 || fail "the window did not follow the chair's nine tiles"
sleep 0.5
shot "$meeting" meeting-9-tiles
echo "layout 3 split=16" >&6
split_is 16 16 || fail "the window did not follow the chair's sixteen tiles"
sleep 0.5
shot "$meeting" meeting-16-tiles

# ---- the local camera in a tile: the chair puts Alice's camera on and one
# tile in the layout; the tile's picture is the virtual camera's, whose
# stamped frame number rises between two captures of the window.
echo "layout 3 split=1" >&6
split_is 1 1 || fail "the window did not follow the chair's single tile"
alice="$(user_id chair Alice)"
[[ -n "$alice" ]] || fail "the chair never saw Alice"
echo "state $alice video 0 2" >&6
window_geometry "$meeting"
# The stamped frame number of tile $1 (its place from the client's log);
# the tile's picture is kept as meeting-tile-$1.png.
stamp() { stamp_of "video area: tile $1 at" "$art/meeting-tile-$1.png"; }
f1=""
for _ in $(seq 100); do f1="$(stamp 0)"; [[ -n "$f1" ]] && break; sleep 0.1; done
[[ -n "$f1" ]] || { shot "$meeting" meeting-local-camera; fail "no stamped picture in the tile"; }
# A loaded machine may draw a new frame only a while later.
start="$(now_ms)"
for _ in $(seq 100); do
    sleep 0.3
    f2="$(stamp 0)"
    [[ -n "$f2" && "$f2" -gt "$f1" ]] && break
done
took=$(($(now_ms) - start))
shot "$meeting" meeting-local-camera
[[ -n "$f2" && "$f2" -gt "$f1" ]] || fail "the tile's picture did not move (frames $f1, $f2)"
echo "local camera in its tile: frame $f1, then $f2 $took ms later" | tee "$art/meeting-window-frames.txt"

# ---- the drivers' cameras: three tiles with moving pictures (the client's
# own and the two drivers' received through the media server), when the
# service has one
if grep -q '^media=' "$work/ports"; then
    echo "layout 3 split=4" >&6
    split_is 4 4 || fail "the window did not follow the chair's four tiles"
    echo "state self video 0 2" >&6
    echo "state self video 0 2" >&7
    declare -A first
    for t in 0 1 2; do
        for _ in $(seq 200); do first[$t]="$(stamp $t)"; [[ -n "${first[$t]}" ]] && break; sleep 0.1; done
        [[ -n "${first[$t]}" ]] || { shot "$meeting" meeting-three-tiles; fail "no stamped picture in tile $t"; }
    done
    sleep 1
    shot "$meeting" meeting-three-tiles
    for t in 0 1 2; do
        # A second at least; a loaded machine may draw the next frame later.
        for _ in $(seq 100); do
            later="$(stamp $t)"
            [[ -n "$later" && "$later" -gt "${first[$t]}" ]] && break
            sleep 0.3
        done
        [[ -n "$later" && "$later" -gt "${first[$t]}" ]] || fail "tile $t did not move (frames ${first[$t]}, $later)"
        echo "tile $t: frame ${first[$t]}, then $later a second or more later" | tee -a "$art/meeting-window-frames.txt"
    done
else
    echo "remote videos: the service has no media server (skipped)" | tee -a "$art/meeting-window-frames.txt"
fi
echo "layout 1" >&6
split_is 0 4 || fail "the window did not go back to the standard layout"

# ---- 3. full screen on and off
normal="$(size_of "$meeting")"
click "$meeting" 500 400
xdotool key --clearmodifiers F11
for _ in $(seq 50); do [[ "$(size_of "$meeting")" == "1280x900" ]] && break; sleep 0.1; done
[[ "$(size_of "$meeting")" == "1280x900" ]] || fail "no full screen: $(size_of "$meeting")"
sleep 0.5
shot "$meeting" meeting-full-screen
xdotool key --clearmodifiers F11
for _ in $(seq 50); do [[ "$(size_of "$meeting")" == "$normal" ]] && break; sleep 0.1; done
[[ "$(size_of "$meeting")" == "$normal" ]] || fail "full screen stayed: $(size_of "$meeting")"

# ---- 4. leaving through the quit sheet
leave "$meeting" meeting-quit-sheet
ended_within "$clientpid" 100 || fail "the client did not end after Leave"
wait "$clientpid" || fail "the client ended with $?"
grep -q "recv room#[0-9]* 6505" "$work/service.log" || fail "the service saw no room logout"
cp "$work/client.log" "$art/meeting-window-client.log"
echo "PASS"
