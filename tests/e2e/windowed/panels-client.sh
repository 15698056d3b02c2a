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
source "$(dirname "$0")/common.sh"
begin_run panels panels-failure "$@"
isolate_user
export QV_SOUND_BACKEND=none QV_CAPTURE_BACKEND=virtual QV_AUDIO_BACKEND=virtual
start_service
start_x 1400x960

# ---- two drivers in room 1001, one after the other, so that the room lists
# them in this order
start_driver cora Cora 6 --timeout 240000
in_room cora Cora
start_driver dan Dan 7 --timeout 240000
in_room dan Dan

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
notice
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
type_text "Hello from Pat"
xdotool key Return
wait_for "$work/cora.log" "OnChatMsg($pat,0,0,Hello from Pat)" || fail "Cora did not hear the client"
wait_for "$work/dan.log" "OnChatMsg($pat,0,0,Hello from Pat)" || fail "Dan did not hear the client"
# A private line to Cora, chosen in the target list.
click "$meeting" "$TARGETS_X" "$TARGETS_Y"
type_text "Cora"
xdotool key Return
sleep 0.3
click "$meeting" "$INPUT_X" "$INPUT_Y"
type_text "Just for Cora"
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
type_text "Patricia"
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
type_text "Deutsch"
xdotool key Return
sleep 0.3
click "$settings" 300 553                 # Apply: the window stays
window '^Einstellungen$' >/dev/null || fail "the settings window kept its English title"
window '^Anordnung$' >/dev/null || fail "the layout window kept its English title"
sleep 0.5
shot "$settings" panels-settings-de
shot "$meeting" panels-meeting-de
layout="$(window "^Anordnung$")" && shot "$layout" panels-layout-de
echo "PASS"
