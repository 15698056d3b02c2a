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
build="$1"
src="$2"
client="$build/Quorvane.app/Contents/MacOS/Quorvane"
kindler="$build/Quorvane.app/Contents/Library/LoginItems/Kindler.app/Contents/MacOS/Kindler"
driver="$build/Quorvane.app/Contents/MacOS/qv-driver"
stampread="$build/tools/stampread/qv-stampread"
service="$build/qv-localservice"
art="${QV_ARTIFACT_DIR:-$build/artifacts}"
mkdir -p "$art"
work="$(mktemp -d /tmp/qv-meeting.XXXXXX)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.3
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [[ -n "${DISPLAY:-}" ]] && import -window root "$art/shell-failure.png" 2>/dev/null
    for f in "$work"/*.log; do echo "--- $f" >&2; tail -30 "$f" >&2; done
    exit 1
}
now_ms() { date +%s%3N; }

# ---- an isolated user
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QV_BUNDLE_RESOURCES QV_BUNDLE_CONTENTS
export QT_QPA_PLATFORM=xcb

# ---- the service on free ports
sed -E 's|<Network [^>]*/>|<Network host="127.0.0.1" loginPort="0" roomPort="0" groupPorts="0 0" filePort="0"/>|' \
    "$src/localservice/localservice.xml" >"$work/localservice.xml"
"$service" --config "$work/localservice.xml" --quiet --ports-file "$work/ports" --log-dir "$work" \
    --log "$work/service.log" >"$work/service.out.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/ports" ]] && break; sleep 0.1; done
port="$(sed -n 's/^login=//p' "$work/ports")"
[[ -n "$port" ]] || fail "the service named no login port"

# ---- an X server with a window manager
# Servers starting side by side can race for one display number; the loser
# gives up at once, so it is tried again.
display=""
for attempt in 1 2 3 4 5; do
    exec 5<> <(:)
    Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    # A loaded machine can take a while to bring an X server up.
    for _ in $(seq 300); do
        read -r -t 0.1 display <&5 && break
        kill -0 "$xvfb" 2>/dev/null || break
    done
    exec 5<&-
    [[ -n "$display" ]] && break
    kill "$xvfb" 2>/dev/null
    sleep "0.$((RANDOM % 9 + 1))"
done
pids+=($xvfb)
[[ -n "$display" ]] || fail "Xvfb did not start within 30 s: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# ---- two windowless drivers in room 1001, each with the virtual camera;
# the first takes the chair
start_driver() {
    mkfifo "$work/$1.in"
    "$driver" --server 127.0.0.1 --port "$port" --room-number 1001 --nick "$2" --script --timeout 120000 \
        --virtual-devices <"$work/$1.in" >"$work/$1.log" 2>&1 &
    pids+=($!)
    # The writing end opens the fifo, which lets the driver start.
    eval "exec $3>\"\$work/$1.in\""
    for _ in $(seq 200); do grep -q "driver: in room 1001" "$work/$1.log" && break; sleep 0.1; done
    grep -q "driver: in room 1001" "$work/$1.log" || fail "$2 did not enter room 1001"
}
start_driver chair "Chair" 6
start_driver guest "Guest" 7
echo "chair chair-1089" >&6
for _ in $(seq 100); do grep -q "OnUserRight([0-9]*,3)" "$work/chair.log" && break; sleep 0.1; done

# A visible window whose name matches; waits at most 20 s.
window() {
    local id=""
    for _ in $(seq 1000); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)"
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.02
    done
    return 1
}
gone() {
    for _ in $(seq 200); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# A window as the screen shows it (with the sheets over it): the screen's
# picture cut to the window's place.
shot() {
    local info x y w h
    info="$(xwininfo -id "$1")"
    x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    w="$(sed -n 's/.*Width: *//p' <<<"$info")"
    h="$(sed -n 's/.*Height: *//p' <<<"$info")"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$art/$2.png" 2>/dev/null ||
        fail "no screenshot of $2"
}
# Leaves the meeting through the quit sheet: the Quit shortcut brings it,
# its Leave button (the default, on the right) confirms.
leave() {
    click "$1" 500 400
    xdotool key --clearmodifiers ctrl+q
    local sheet
    sheet="$(window '^Leave$')" || fail "no quit sheet"
    sleep 0.3
    [[ -n "${2:-}" ]] && shot "$1" "$2"
    click "$sheet" 313 89
}
# Dismisses the meeting window's notice (a room without a media or file
# server), if one comes within 3 s.
notice() {
    local warn=""
    for _ in $(seq 30); do
        warn="$(xdotool search --onlyvisible --name 'Quorvane notice' 2>/dev/null | tail -1)"
        [[ -n "$warn" ]] && break
        sleep 0.1
    done
    [[ -z "$warn" ]] && return 0
    sleep 0.3
    [[ -n "${1:-}" ]] && shot "$2" "$1"
    # OK is the alert's only button, at its lower right.
    local info w h
    info="$(xwininfo -id "$warn")"
    w="$(sed -n 's/.*Width: *//p' <<<"$info")"
    h="$(sed -n 's/.*Height: *//p' <<<"$info")"
    click "$warn" $((w - 60)) $((h - 28))
    gone 'Quorvane notice' || fail "the notice stayed"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.2; }
typein() { click "$1" "$2" "$3"; xdotool key --clearmodifiers ctrl+a BackSpace; xdotool type --delay 5 "$4"; }

# The video area's last layout line in the client's log: "split N, M tiles".
split_is() {
    for _ in $(seq 100); do
        grep "video area: split" "$work/client.log" | tail -1 | grep -q "split $1, $2 tiles" && return 0
        sleep 0.1
    done
    return 1
}
size_of() {
    local info
    info="$(xwininfo -id "$1")"
    echo "$(sed -n 's/.*Width: *//p' <<<"$info")x$(sed -n 's/.*Height: *//p' <<<"$info")"
}

# ---- 1. into the room by a meeting link
QV_CAPTURE_BACKEND=virtual "$client" >"$work/client.log" 2>&1 &
clientpid=$!
pids+=($clientpid)
login="$(window '^Quorvane Meeting$')" || fail "no login window"
sleep 0.5
# A second launch with the link hands it to the running client, which asks.
"$client" "quorvane://roomID(1001)nickName(Alice)svrAddress(127.0.0.1)svrPort($port)" >"$work/launch.log" 2>&1 ||
    fail "the link did not reach the running client"
confirm="$(window 'Sign in from a meeting link')" || fail "no confirmation of the link"
sleep 0.3
xdotool key --window "$confirm" Return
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
alice="$(sed -n 's/.*OnUser\(Enter\|Online\)(\([0-9]*\),Alice,.*/\2/p' "$work/chair.log" | tail -1)"
[[ -n "$alice" ]] || fail "the chair never saw Alice"
echo "state $alice video 0 2" >&6
info="$(xwininfo -id "$meeting")"
wx="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
wy="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
# The stamped frame number of tile $1 (its place from the client's log);
# the tile's picture is kept as meeting-tile-$1.png.
stamp() {
    local tx ty tw th
    read -r tx ty tw th < <(grep "video area: tile $1 at" "$work/client.log" | tail -1 |
        sed -E 's/.*at ([0-9]+),([0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/')
    [[ -n "${th:-}" ]] || return 0
    import -window root -crop "${tw}x${th}+$((wx + tx))+$((wy + ty))" +repage "$work/tile.png" 2>/dev/null || return 0
    cp "$work/tile.png" "$art/meeting-tile-$1.png"
    convert "$work/tile.png" -depth 8 bgra:- 2>/dev/null | "$stampread" "$tw" "$th" | sed -n 's/^frame \([0-9]*\).*/\1/p'
}
f1=""
for _ in $(seq 100); do f1="$(stamp 0)"; [[ -n "$f1" ]] && break; sleep 0.1; done
[[ -n "$f1" ]] || { shot "$meeting" meeting-local-camera; fail "no stamped picture in the tile"; }
sleep 1
f2="$(stamp 0)"
shot "$meeting" meeting-local-camera
[[ -n "$f2" && "$f2" -gt "$f1" ]] || fail "the tile's picture did not move (frames $f1, $f2)"
echo "local camera in its tile: frame $f1, then $f2 a second later" | tee "$art/meeting-window-frames.txt"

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
        later="$(stamp $t)"
        [[ -n "$later" && "$later" -gt "${first[$t]}" ]] || fail "tile $t did not move (frames ${first[$t]}, $later)"
        echo "tile $t: frame ${first[$t]}, then $later a second later" | tee -a "$art/meeting-window-frames.txt"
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
for _ in $(seq 100); do kill -0 "$clientpid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$clientpid" 2>/dev/null && fail "the client did not end after Leave"
wait "$clientpid" || fail "the client ended with $?"
grep -q "recv room#[0-9]* 6505" "$work/service.log" || fail "the service saw no room logout"
cp "$work/client.log" "$art/meeting-window-client.log"
echo "PASS"
