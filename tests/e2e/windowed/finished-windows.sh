#!/usr/bin/env bash
# The windows as a new user reads them, on a real X server (Xvfb with
# openbox), in one language and at one screen scale, on a computer without
# a sound server, a system mixer or a camera, against qv-localservice on
# free loopback ports, with windowless drivers in room 1001 (Cora, who
# takes the chair and sends her virtual camera, and Dan, who comes later).
# Each step keeps the screen it shows (finish-LANG[-scaleN]-*.png):
#   1. the login window: one title, the window manager's; the strip below
#      it only its picture;
#   2. an account login's room list: the focus frame goes round the whole
#      row chosen with the keyboard;
#   3. room 1002 asks for its password: the sheet lies inside the start-up
#      window;
#   4. room 1001: no "joined" line for Cora, who was there, one for Dan,
#      who came later; the chat's lines read as sentences;
#   5. the status bar says once what the computer lacks; its icons stand
#      out from the bar; the hot line shows its picture;
#   6. the application menu names the product once, there is no empty help
#      menu, the About window shows the configured version;
#   7. the settings window says which devices are missing, its two columns
#      line up, the sound settings button says there is no mixer;
#   8. a video tile's button names what it does;
#   9. a whiteboard tab shows its close button only to the one who may
#      close it;
#  10. in full screen the chat item opens the chat pop-up, with no band
#      above the chat, and closes it again;
#  11. the client leaves; its terminal holds no line about missing sound
#      devices and none of the windows' own.
# Usage: finished-windows.sh BUILD_DIR SOURCE_DIR [LANGUAGE [SCALE]]
set -uo pipefail
source "$(dirname "$0")/common.sh"
lang="${3:-en}"
scale="${4:-1}"
tag="finish-$lang"
((scale != 1)) && tag+="-scale$scale"
begin_run "$tag" "$tag-failure" "$1" "$2"
note() { echo "$*" | tee -a "$art/$tag.txt"; }
: >"$art/$tag.txt"
isolate_user
start_service
start_x "$((1400 * scale))x$((960 * scale))"

# The texts of the language shown, from the bundle's own table.
strings="$build/Quorvane.app/Contents/Resources/$lang.lproj/QVCommonString.strings"
[[ -s "$strings" ]] || fail "no string table for $lang"
T() { sed -n "s/^\"$1\" = \"\(.*\)\";\$/\1/p" "$strings" | head -1; }
# Places in the windows are given in points: on a scaled screen a point is
# $scale pixels.
S() { echo $(($1 * scale)); }
sclick() { click "$1" "$(S "$2")" "$(S "$3")" "${4:-1}"; }
# A part of a window's picture (points WxH+X+Y), kept as $art/NAME.png.
part() {  # window name WxH+X+Y
    local w h x y
    IFS='x+' read -r w h x y <<<"$3"
    shot "$1" "$2"
    convert "$art/$2.png" -crop "$(S "$w")x$(S "$h")+$(S "$x")+$(S "$y")" +repage "$art/$2.png" ||
        fail "no picture of $2"
}
# Whether a window lies inside another (with a pixel of slack for borders).
inside() {  # inner outer
    local ix iy iw ih
    window_geometry "$1"
    ix=$wx iy=$wy iw=$ww ih=$wh
    window_geometry "$2"
    ((ix >= wx - 1 && iy >= wy - 1 && ix + iw <= wx + ww + 1 && iy + ih <= wy + wh + 1))
}
# Waits at most 20 s for a window to be hidden.
hidden() {  # window
    for _ in $(seq 200); do
        xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.1
    done
    return 1
}
MAIN_TITLE="$(T MainTitle)"

# ---- drivers: Cora in the room first, with the chair and a camera
start_driver cora Cora 6 --timeout 240000 --virtual-devices
in_room cora Cora
wait_for "$work/cora.log" "driver: in room 1001 as user" || fail "Cora has no user id"
echo "chair chair-1089" >&6
cora="$(sed -n 's/^driver: in room 1001 as user \([0-9]*\)$/\1/p' "$work/cora.log")"
wait_for "$work/cora.log" "OnUserRight($cora,3)" || fail "Cora did not get the chair"

# ---- 1. the login window, filled by a link for an account login. The
# client has no sound server to reach, no system mixer and no camera.
PULSE_SERVER="unix:$work/no-sound-server" QV_AUDIO_BACKEND=pulse QV_SOUND_BACKEND=none \
    QV_CAPTURE_BACKEND=virtual QV_VIRTUAL_CAMERA=nocamera \
    LANGUAGE="$lang" LANG=C.UTF-8 LC_ALL= QT_SCALE_FACTOR="$scale" \
    "$client" "quorvane://userType(1)userName(alice)userPwd(alice-1089)svrAddress(127.0.0.1)svrPort($port)" \
    >"$work/client.log" 2>&1 &
clientpid=$!
pids+=("$clientpid")
login="$(window "^$MAIN_TITLE\$")" || fail "no login window titled $MAIN_TITLE"
sleep 0.5
import -window root "$art/$tag-01-login-screen.png"
shot "$login" "$tag-01-login"
note "1. the login window, titled \"$MAIN_TITLE\" by the window manager only ($tag-01-login-screen.png)"

# ---- 2. the room list, a row chosen with the keyboard
sclick "$login" 220 370                   # Sign In
rooms="$(window "^$(T selectRoomWnd_Title)\$")" || fail "no room list"
sleep 0.5
xdotool key --window "$rooms" Tab Down
sleep 0.3
shot "$rooms" "$tag-02-room-list"
sclick "$rooms" 314 385                   # Cancel
login="$(window "^$MAIN_TITLE\$")" || fail "no login window after the room list"
note "2. the room list with its second row chosen by the keyboard"

# ---- 3. room 1002 asks for its password
sclick "$login" 320 170                   # the switch's room number
replace_text "$login" "$(S 220)" "$(S 231)" 1002
replace_text "$login" "$(S 220)" "$(S 285)" Pat
sclick "$login" 220 370                   # Sign In
sheet="$(window "^$(T startupMeetingRoomWnd_lab_RoomPsd)\$")" || fail "no room password sheet"
startup="$(window "^$MAIN_TITLE\$")" || fail "no start-up window"
sleep 0.5
shot "$startup" "$tag-03-password-sheet"
inside "$sheet" "$startup" || fail "the password sheet hangs out of its window"
sclick "$sheet" 219 157                   # Cancel: back to the login window
gone "^$(T startupMeetingRoomWnd_lab_RoomPsd)\$" || fail "the password sheet stayed"
hidden "$startup" || fail "the start-up window stayed"
note "3. the room password sheet inside the start-up window"

# ---- 4. room 1001: the chat
login="$(window "^$MAIN_TITLE\$")" || fail "no login window after the password sheet"
replace_text "$login" "$(S 220)" "$(S 231)" 1001
sclick "$login" 220 370                   # Sign In
meeting="$(window "^$MAIN_TITLE — ")" || fail "no meeting window"
xdotool windowsize "$meeting" "$(S 1280)" "$(S 860)"
sleep 1
notice
wait_for "$work/cora.log" ",Pat," || fail "Cora never saw the client"
pat="$(user_id cora Pat)"
start_driver dan Dan 7 --timeout 240000
in_room dan Dan
# The room's list has reached Dan: the service counts him in from now on.
wait_for "$work/dan.log" "OnSyncOver(1)" || fail "Dan's room list did not come"
dan="$(user_id cora Dan)"
echo "chat 0 Hello from Cora" >&6
echo "chat $pat A word for Pat only" >&7
wait_for "$work/dan.log" "OnChatMsg($cora,0,0,Hello from Cora)" || fail "Dan did not hear Cora"
sclick "$meeting" 120 788                 # the chat's input field
type_text "Hello from Pat"
xdotool key Return
wait_for "$work/cora.log" "OnChatMsg($pat,0,0,Hello from Pat)" || fail "Cora did not hear the client"
echo "state $pat audio 0 2" >&6
wait_for "$work/dan.log" "OnUserAudioState($pat,0,2)" || fail "the client did not get the floor"
sleep 1
shot "$meeting" "$tag-04-chat"
part "$meeting" "$tag-04-chat-lines" "240x240+0+488"
note "4. chat: Cora (there before) without a joined line, Dan with one; the lines ($tag-04-chat-lines.png, all of them in $tag-10-chat-popup.png)"

# ---- 5. the status bar
part "$meeting" "$tag-05-status-bar" "1280x32+0+828"
note "5. the status bar: what is missing, dark icons, the hot line's picture ($tag-05-status-bar.png)"

# ---- 6. the application menu, the menu bar, the About window
sclick "$meeting" 38 11                   # the application menu
sleep 0.5
part "$meeting" "$tag-06-app-menu" "420x140+0+0"
xdotool key Escape
sleep 0.3
part "$meeting" "$tag-06-menu-bar" "640x24+0+0"
sclick "$meeting" 38 11
xdotool key Down Return                   # About
about="$(window "^$(T ProductName)\$")" || fail "no About window"
sleep 0.3
shot "$about" "$tag-06-about"
xdotool key --window "$about" Escape
xdotool windowclose "$about" 2>/dev/null
note "6. the application menu, the menu bar without an empty help menu, the About window"

# ---- 7. the settings window
sclick "$meeting" 38 11
xdotool key Down Down Return              # Settings
settings="$(window "^$(T systemSetWnd_Title)\$")" || fail "no settings window"
sleep 1
shot "$settings" "$tag-07-settings"
sclick "$settings" 250 237                # Sound Settings…: there is no mixer to open
sleep 0.8
shot "$settings" "$tag-07-settings-no-mixer"
xdotool key Return                        # the message's OK
sleep 0.5
sclick "$settings" 190 553                # Cancel
gone "^$(T systemSetWnd_Title)\$" || fail "the settings window stayed"
note "7. the settings window without devices ($tag-07-settings.png), its sound button's message ($tag-07-settings-no-mixer.png)"

# ---- 8. a video tile's button
echo "state self video 0 2" >&6
wait_for "$work/dan.log" "OnUserVideoState($cora,2,0)" || fail "Cora's camera was not announced"
read -r tx ty tw th < <(for _ in $(seq 100); do
    l="$(grep "video area: tile 0 at" "$(trace_log)" | tail -1)"
    [[ -n "$l" ]] && { sed -E 's/.*at ([0-9]+),([0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/' <<<"$l"; break; }
    sleep 0.1
done)
[[ -n "${th:-}" ]] || fail "no tile in the video area"
sleep 2
# The tile's buttons lie along its lower edge, the close button on the left.
xdotool mousemove --window "$meeting" "$(S $((tx + tw / 4)))" "$(S $((ty + th / 2)))"
sleep 0.5
xdotool mousemove --window "$meeting" "$(S $((tx + tw / 4)))" "$(S $((ty + th - 12)))"
sleep 1.5
window_geometry "$meeting"
import -window root -crop "$(S 640)x$(S 260)+$((wx + $(S $((tx - 400)))))+$((wy + $(S $((ty + th - 150)))))" +repage \
    "$art/$tag-08-tile-tip.png"
note "8. the tile's close button with its tip ($tag-08-tile-tip.png)"

# ---- 9. a whiteboard tab, closed only by the one holding the main right
echo "state $cora data 2" >&6
wait_for "$work/cora.log" "OnUserDataState($cora,2)" || fail "Cora did not get the data state"
echo "wb-start" >&6
wait_for "$work/cora.log" "driver: ok wb-start" 200 || fail "Cora's board set got no document"
wait_for "$work/service.log" "whiteboard sign-in of user $pat " 200 || fail "the client's board set did not sign in"
echo "wb-open" >&6
wait_for "$work/cora.log" "driver: ok wb-open" 200 || fail "Cora's board did not open"
sleep 1.5
part "$meeting" "$tag-09-tab-member" "560x40+240+80"
echo "state $pat data 2" >&6
wait_for "$work/dan.log" "OnUserDataState($pat,2)" || fail "the client did not get the data state"
sleep 1
part "$meeting" "$tag-09-tab-presenter" "560x40+240+80"
note "9. the whiteboard tab without and with its close button"

# ---- 10. the data area in full screen and the chat pop-up
sclick "$meeting" 1028 97                 # the tab bar's full-screen button
sleep 2
window_geometry "$meeting"
chat_x=$((ww / 2))
popup_title="^$(T mainframeWnd_ChatWnd_Title)\$"
click "$meeting" "$chat_x" "$(S 29)"       # the tool bar's chat item
popup="$(window "$popup_title")" || fail "no chat pop-up"
sleep 0.5
import -window root "$art/$tag-10-chat-popup-screen.png"
shot "$popup" "$tag-10-chat-popup"
click "$meeting" "$chat_x" "$(S 29)"
gone "$popup_title" || fail "a second click on the chat item left the pop-up open"
xdotool key --window "$meeting" Escape
sleep 1
note "10. the chat pop-up in full screen, closed by a second click"

# ---- 11. leave; the terminal
xdotool key --window "$meeting" --clearmodifiers ctrl+q
quit="$(window "^$(T mainframeWnd_btn_Quit)\$")" || fail "no quit sheet"
sleep 0.3
sclick "$quit" 313 89                     # Leave, the sheet's default on the right
ended_within "$clientpid" 100 || fail "the client did not end after Leave"
wait "$clientpid" || fail "the client ended with $?"
cp "$work/client.log" "$art/$tag-terminal.txt"
for line in "Unable to get default audio input device" "Micphone Device unknown" \
    "Unable to get default Output audio device" "Volume Device unknown" \
    "video area:" "centre columns:" "media share:"; do
    grep -qF "$line" "$work/client.log" && fail "the terminal shows \"$line\""
done
note "11. left; the terminal ($tag-terminal.txt) holds $(wc -l <"$work/client.log") lines, none of them the windows' own"
echo "PASS"
