#!/usr/bin/env bash
# The meeting window's panels on a real X server (Xvfb with openbox), driven
# with xdotool through the client's own windows, against qv-localservice on
# free loopback ports, with two windowless drivers in room 1001 (Cora, who
# takes the chair, and Dan):
#   1. the client signs in to room 1001 by number; the participant list shows
#      the three of them;
#   2. chat both ways: Cora's public line and Dan's private line show in the
#      client's chat; the client's public line and its private line to Cora
#      (chosen through Cora's name in the transcript) reach the drivers, the
#      private one Cora only;
#   3. Cora takes the chair and gives the client the floor; the client's row
#      moves into the speaking table;
#   the client renames itself through its row's menu and details window, and
#   the drivers see the new name; Dan leaves: his row goes;
#   4. the settings window lists the virtual devices and previews the
#      virtual camera; it changes the language to German and every open
#      window takes the new texts.
# Every step leaves a PNG in the artefacts folder.
# Usage: panels-client.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1"
src="$2"
client="$build/Quorvane.app/Contents/MacOS/Quorvane"
driver="$build/Quorvane.app/Contents/MacOS/qv-driver"
service="$build/qv-localservice"
art="${QV_ARTIFACT_DIR:-$build/artifacts}"
mkdir -p "$art"
work="$(mktemp -d /tmp/qv-panels.XXXXXX)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.3
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    [[ -n "${KEEP_WORK:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [[ -n "${DISPLAY:-}" ]] && import -window root "$art/panels-failure.png" 2>/dev/null
    for f in "$work"/*.log; do echo "--- $f" >&2; tail -30 "$f" >&2; done
    exit 1
}

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QV_BUNDLE_RESOURCES QV_BUNDLE_CONTENTS
export QT_QPA_PLATFORM=xcb QV_SOUND_BACKEND=none QV_CAPTURE_BACKEND=virtual QV_AUDIO_BACKEND=virtual

sed -E 's|<Network [^>]*/>|<Network host="127.0.0.1" loginPort="0" roomPort="0" groupPorts="0 0" filePort="0"/>|' \
    "$src/localservice/localservice.xml" >"$work/localservice.xml"
"$service" --config "$work/localservice.xml" --quiet --ports-file "$work/ports" --log-dir "$work" \
    --log "$work/service.log" >"$work/service.out.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/ports" ]] && break; sleep 0.1; done
port="$(sed -n 's/^login=//p' "$work/ports")"
[[ -n "$port" ]] || fail "the service named no login port"

# Another run may be starting an X server at the same moment: a server that
# ends before it names its display is started again.
display=""
for attempt in 1 2 3; do
    exec 5<> <(:)
    Xvfb -displayfd 5 -screen 0 1400x960x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 300); do
        read -r -t 0.1 display <&5 && break
        kill -0 "$xvfb" 2>/dev/null || break
    done
    exec 5<&-
    [[ -n "$display" ]] && break
    kill "$xvfb" 2>/dev/null
done
pids+=($xvfb)
[[ -n "$display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# ---- two drivers in room 1001
start_driver() {
    mkfifo "$work/$1.in"
    "$driver" --server 127.0.0.1 --port "$port" --room-number 1001 --nick "$2" --script --timeout 240000 \
        <"$work/$1.in" >"$work/$1.log" 2>&1 &
    pids+=($!)
}
# One after the other, so that the room lists them in this order.
in_room() {
    for _ in $(seq 200); do grep -q "driver: in room 1001" "$work/$1.log" 2>/dev/null && return 0; sleep 0.1; done
    fail "$1 did not enter room 1001"
}
start_driver cora Cora
exec 6>"$work/cora.in"
in_room cora
start_driver dan Dan
exec 7>"$work/dan.in"
in_room dan
# A user's id as a driver saw it enter.
user_id() { sed -n "s/.*OnUser\(Enter\|Online\)(\([0-9]*\),$2,.*/\2/p" "$work/$1.log" | tail -1; }
wait_for() {  # file pattern [tries of 0.1 s]
    for _ in $(seq "${3:-100}"); do grep -q -- "$2" "$1" && return 0; sleep 0.1; done
    return 1
}

window() {
    local id=""
    for _ in $(seq 1000); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1)"
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.02
    done
    return 1
}
shot() {
    local info x y w h
    info="$(xwininfo -id "$1")"
    x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    w="$(sed -n 's/.*Width: *//p' <<<"$info")"
    h="$(sed -n 's/.*Height: *//p' <<<"$info")"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$art/$2.png" 2>/dev/null || fail "no screenshot of $2"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"; sleep 0.3; }
typein() { xdotool type --delay 5 "$1"; sleep 0.2; }
# Whether two pictures differ in the given area (WxH+X+Y).
differs() {
    local n
    convert "$1" -crop "$3" +repage "$work/a.png" && convert "$2" -crop "$3" +repage "$work/b.png" || return 1
    n="$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1)"
    [[ "${n%%.*}" -gt 20 ]] 2>/dev/null
}

# ---- 1. the client signs in by room number
"$client" "quorvane://roomID(1001)nickName(Pat)svrAddress(127.0.0.1)svrPort($port)" >"$work/client.log" 2>&1 &
clientpid=$!
pids+=($clientpid)
login="$(window '^Quorvane Meeting$')" || fail "no login window"
sleep 0.5
click "$login" 220 370                 # Sign In
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
xdotool windowsize "$meeting" 1280 860
sleep 1
# The room has no media server: its notice, when it comes, goes with OK.
for _ in $(seq 30); do
    warn="$(xdotool search --onlyvisible --name 'Quorvane notice' 2>/dev/null | tail -1)"
    if [[ -n "$warn" ]]; then
        sleep 0.3
        info="$(xwininfo -id "$warn")"
        click "$warn" $(($(sed -n 's/.*Width: *//p' <<<"$info") - 60)) $(($(sed -n 's/.*Height: *//p' <<<"$info") - 28))
        break
    fi
    sleep 0.1
done
wait_for "$work/cora.log" ",Pat," || fail "Cora never saw the client"
pat="$(user_id cora Pat)"
cora="$(user_id dan Cora)"
dan="$(user_id cora Dan)"
[[ -n "$pat" && -n "$cora" && -n "$dan" ]] || fail "no user ids (Pat=$pat Cora=$cora Dan=$dan)"
sleep 1
shot "$meeting" panels-meeting-three-users

# Places in the meeting window (1280 x 860): the left column's participant
# rows (the local user first, then the room's order) and the chat's target
# list and input field.
ROW_CORA_Y=187
TARGETS_X=76 TARGETS_Y=735
INPUT_X=120 INPUT_Y=788
SPEAK_TAB="70x26+72+113"
ALL_TAB="70x26+0+113"
ROW_DAN="200x30+0+202"

# ---- 2. chat both ways
echo "chat 0 Hello from Cora" >&6
wait_for "$work/dan.log" "OnChatMsg($cora,0,0,Hello from Cora)" || fail "Dan did not hear Cora"
echo "chat $pat A word for Pat only" >&7
sleep 1
grep -q "A word for Pat only" "$work/cora.log" && fail "Cora heard Dan's private line"
shot "$meeting" panels-chat-received
# The client's own line to everyone: the input field, typed, Return.
click "$meeting" "$INPUT_X" "$INPUT_Y"
typein "Hello from Pat"
xdotool key Return
wait_for "$work/cora.log" "OnChatMsg($pat,0,0,Hello from Pat)" || fail "Cora did not hear the client"
wait_for "$work/dan.log" "OnChatMsg($pat,0,0,Hello from Pat)" || fail "Dan did not hear the client"
# A private line to Cora, chosen in the target list.
click "$meeting" "$TARGETS_X" "$TARGETS_Y"
typein "Cora"
xdotool key Return
sleep 0.3
click "$meeting" "$INPUT_X" "$INPUT_Y"
typein "Just for Cora"
xdotool key Return
wait_for "$work/cora.log" "OnChatMsg($pat,$cora,0,Just for Cora)" || fail "Cora did not get the private line"
sleep 0.5
grep -q "Just for Cora" "$work/dan.log" && fail "Dan heard the private line"
shot "$meeting" panels-chat-sent

# ---- 3. Cora takes the chair and gives the client the floor
cp "$art/panels-chat-sent.png" "$work/before-floor.png"
echo "chair chair-1089" >&6
wait_for "$work/dan.log" "OnUserRight($cora,3)" || fail "Cora did not get the chair"
echo "state $pat audio 0 2" >&6
wait_for "$work/dan.log" "OnUserAudioState($pat,0,2)" || fail "the client did not get the floor"
sleep 1
shot "$meeting" panels-client-speaking
differs "$work/before-floor.png" "$art/panels-client-speaking.png" "$SPEAK_TAB" ||
    fail "the speaking table's count did not change"

# ---- the client's own details, through the user menu of its row
click "$meeting" 60 157 3                 # right click on Pat's row
xdotool key Down Down Return              # Receive Video, Details…
details="$(window '^My Details$')" || fail "no details window"
sleep 0.3
click "$details" 218 71                   # the name field
xdotool key --clearmodifiers ctrl+a BackSpace
typein "Patricia"
shot "$details" panels-details
click "$details" 272 197                  # Save
wait_for "$work/cora.log" "OnUserUpdateInfo($pat,Patricia," || fail "the new name did not reach Cora"
sleep 0.5
shot "$meeting" panels-renamed

# ---- Dan leaves: his row and his chat target go
cp "$art/panels-renamed.png" "$work/before-leave.png"
echo "exit" >&7
wait_for "$work/cora.log" "OnUserLeave($dan)" || fail "Cora did not see Dan leave"
sleep 1
shot "$meeting" panels-dan-left
differs "$work/before-leave.png" "$art/panels-dan-left.png" "$ALL_TAB" || fail "the all table's count did not change"
differs "$work/before-leave.png" "$art/panels-dan-left.png" "$ROW_DAN" || fail "Dan's row stayed"

# ---- 4. the language: the layout window open, the settings window changes it
click "$meeting" 1236 50                  # the tool bar's layout item
layout="$(window '^Layout$')" || fail "no layout window"
click "$meeting" 38 11                    # the application menu
xdotool key Down Down Return              # About, Settings
settings="$(window '^Settings$')" || fail "no settings window"
sleep 2.5                                 # the preview's loading time
shot "$settings" panels-settings-en
click "$settings" 290 93                  # the language list
typein "Deutsch"
xdotool key Return
sleep 0.3
click "$settings" 310 485                 # Apply: the window stays
window '^Einstellungen$' >/dev/null || fail "the settings window kept its English title"
window '^Anordnung$' >/dev/null || fail "the layout window kept its English title"
sleep 0.5
shot "$settings" panels-settings-de
shot "$meeting" panels-meeting-de
layout="$(window "^Anordnung$")" && shot "$layout" panels-layout-de
echo "PASS"
