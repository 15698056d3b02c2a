#!/usr/bin/env bash
# The whole client tried as a new user would, in one session on a real X
# server (Xvfb with openbox), driven with xdotool through the windows' own
# controls, against qv-localservice on free loopback ports. Two windowless
# drivers are already in room 1001, Chair (who takes the chair and whose
# screen the service's test sharer stands in for) and Guest, each with the
# virtual camera and a tone microphone (440 Hz and 1000 Hz):
#   1. the client starts with no arguments; a meeting link hands it room
#      1001 and a name; confirmed, it signs in and shows the meeting window;
#   2. both drivers send their cameras and microphones; with the chair's
#      four tiles (video mode), two tiles show rising frame numbers (qv-stampread) and the client's speaker plays
#      both tones (its virtual speaker's WAV file, measured with sox);
#   3. chat both ways: a driver's line reaches the window, the client's
#      line typed in its input field reaches both drivers;
#   4. Chair opens a whiteboard with a picture on it and draws: the
#      client's whiteboard tab comes and shows the picture with the drawing
#      and Chair's pointer where they were put; a blank board's tall page
#      opens at its top;
#   5. Chair shares a screen: the sharing tab shows the sharer's pattern;
#   6. the chair switches the layout (video mode, nine tiles, then back)
#      and the window follows;
#   7. the client leaves through its quit sheet and ends.
# Every step leaves a PNG in the artefacts folder (newuser-*.png).
# Usage: new-user-session.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
begin_run newuser newuser-failure "$@"
note() { echo "$*" | tee -a "$art/newuser-session.txt"; }
: >"$art/newuser-session.txt"
isolate_user
export QV_SOUND_BACKEND=none

# ---- the service on free ports; the first member of the room (Chair, user
# 100000) is the one whose screen the test sharer shows
SHARE_W=320 SHARE_H=240
FIRST=100000
start_service "$FIRST" "$SHARE_W" "$SHARE_H"
grep -q '^media=' "$work/ports" || fail "the service has no media server"
start_x 1400x960

# ---- two drivers in room 1001 with their virtual devices, one after the
# other so that Chair is the room's first member
join_room() {  # name nick fd tone
    start_driver "$1" "$2" "$3" --timeout 240000 --virtual-devices --mic-tone "$4" --speaker-wav "$work/$1-speaker.wav"
    in_room "$1" "$2"
}
join_room chair Chair 6 440
join_room guest Guest 7 1000
echo "chair chair-1089" >&6
wait_for "$work/chair.log" "OnUserRight($FIRST,3)" || fail "Chair did not get the chair"

# ---- 1. start, sign in by a meeting link, into the room
QV_CAPTURE_BACKEND=virtual QV_AUDIO_BACKEND=virtual QV_AUDIO_VIRTUAL_MIC=silence \
    QV_AUDIO_VIRTUAL_SPEAKER_WAV="$work/client-speaker.wav" launch_client
shot "$login" newuser-1-login
hand_link Pat
shot "$confirm" newuser-1-confirm
xdotool key --window "$confirm" Return; xdotool keyup Return
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
sleep 1
notice newuser-1-notice && note "a notice came on entering and was dismissed (newuser-1-notice.png)"
wait_for "$work/chair.log" ",Pat," || fail "Chair never saw the client"
pat="$(user_id chair Pat)"
guest="$(user_id chair Guest)"
[[ -n "$pat" && -n "$guest" ]] || fail "no user ids (Pat=$pat Guest=$guest)"
split_is 0 4 || fail "the standard layout's video column did not come"
sleep 0.5
shot "$meeting" newuser-1-in-room
note "1. signed in to room 1001 as Pat (user $pat)"

# ---- 2. see and hear them: the chair puts the room in video mode with four
# tiles, so that the pictures are large enough to read their stamps
shot "$meeting" newuser-2-column-before
echo "layout 3 split=4" >&6
split_is 4 4 || fail "the window did not follow the chair's four tiles"
echo "state self video 0 2" >&6
echo "state self video 0 2" >&7
echo "state self audio 0 2" >&6
echo "state self audio 0 2" >&7
window_geometry "$meeting"
stamp() { stamp_of "video area: tile $1 at"; }  # tile -> its stamped frame number, if any
# The tiles with a stamped picture, with their frame numbers.
stamped() {
    local t f out=""
    for t in 0 1 2 3; do f="$(stamp $t)"; [[ -n "$f" ]] && out+="$t:$f "; done
    echo "$out"
}
first=""
for _ in $(seq 200); do
    first="$(stamped)"
    [[ "$(wc -w <<<"$first")" -ge 2 ]] && break
    sleep 0.1
done
[[ "$(wc -w <<<"$first")" -ge 2 ]] || { shot "$meeting" newuser-2-videos; fail "fewer than two tiles with pictures ($first)"; }
sleep 1.5
later="$(stamped)"
shot "$meeting" newuser-2-videos
echo "layout 1" >&6
split_is 0 4 || fail "the window did not go back to the standard layout"
sleep 1
shot "$meeting" newuser-2-videos-column
moving=0
for e in $first; do
    t="${e%%:*}"
    l="$(tr ' ' '\n' <<<"$later" | sed -n "s/^$t://p")"
    [[ -n "$l" && "$l" -gt "${e#*:}" ]] && moving=$((moving + 1))
done
[[ "$moving" -ge 2 ]] || fail "fewer than two tiles moved (first $first, then $later)"
note "2. tiles with frame numbers: $first, then $later"
# What the speaker played: both tones, well above a band with neither. The
# file's header gets its lengths when the client closes it: read the samples
# as they are (16 kHz, 16-bit, mono) after the 44 bytes of the header.
band() {
    sox -t raw -r 16000 -e signed -b 16 -c 1 "$work/heard.raw" -n sinc "$1" stat 2>&1 |
        sed -n 's/^RMS *amplitude: *//p'
}
heard=""
for _ in $(seq 100); do
    if [[ -s "$work/client-speaker.wav" ]]; then
        tail -c +45 "$work/client-speaker.wav" >"$work/heard.raw"
        a="$(band 400-480)" b="$(band 950-1050)" q="$(band 2000-2400)"
        if [[ -n "$a" && -n "$b" && -n "$q" ]] &&
            awk -v a="$a" -v b="$b" -v q="$q" 'BEGIN { exit !(a > 10 * q && b > 10 * q && a > 0.003 && b > 0.003) }'; then
            heard="440 Hz $a, 1000 Hz $b, 2.2 kHz $q"
            break
        fi
    fi
    sleep 0.2
done
[[ -n "$heard" ]] || fail "the client's speaker did not play both tones (${a:-} ${b:-} ${q:-})"
note "2. the speaker played (RMS): $heard"

# ---- 3. chat both ways
# The chat's input field and its Send button, above the status bar at the
# window's lower left.
INPUT_X=120 INPUT_Y=$((wh - 72))
SEND_X=196 SEND_Y=$((wh - 109))
echo "chat 0 Hello from Chair" >&6
wait_for "$work/guest.log" "OnChatMsg($FIRST,0,0,Hello from Chair)" || fail "Guest did not hear Chair"
sleep 1
click "$meeting" "$INPUT_X" "$INPUT_Y"
type_text "Hello from Pat"
click "$meeting" "$SEND_X" "$SEND_Y"
wait_for "$work/chair.log" "OnChatMsg($pat,0,0,Hello from Pat)" || fail "Chair did not hear the client"
wait_for "$work/guest.log" "OnChatMsg($pat,0,0,Hello from Pat)" || fail "Guest did not hear the client"
sleep 0.5
shot "$meeting" newuser-3-chat
note "3. chat: Chair's line shown, the client's line reached both drivers"

# ---- 4. a whiteboard with a picture on it
convert -size 400x300 xc:'rgb(250,220,60)' -fill 'rgb(30,60,160)' -draw "rectangle 40,40 360,120" \
    -draw "circle 200,210 200,260" "$work/plan.jpg" || fail "no picture for the whiteboard"
echo "state $FIRST data 2" >&6
wait_for "$work/chair.log" "OnUserDataState($FIRST,2)" || fail "Chair did not get the data state"
# The driver answers wb-start once its board set holds the room's document.
echo "wb-start" >&6
wait_for "$work/chair.log" "driver: ok wb-start" 200 || fail "Chair's board set got no document"
wait_for "$work/service.log" "whiteboard sign-in of user $pat " 200 || fail "the client's board set did not sign in"
echo "wb-open $work/plan.jpg" >&6
wait_for "$work/chair.log" "driver: ok wb-open" 200 || fail "Chair's board did not open"
board="$(sed -n 's/.*driver: wb \([0-9][0-9]*\).*/\1/p' "$work/chair.log" | tail -1)"
[[ -n "$board" ]] || fail "no board id"
# The driver's points are the board's own, y up from the page's bottom
# edge: on the 300-high page this rectangle covers rows 160 to 280 from the
# top (columns 60 to 340), under the picture's blue band (rows 40 to 120).
echo "wb-draw $board rect 60,20 340,140" >&6
wait_for "$work/chair.log" "driver: ok wb-draw" 100 || fail "Chair could not draw"
# The board's tab comes by itself. Its page lies in the area below the tab
# bar and the board's menus, left of the video column; the picture (yellow
# where it is not blue) fills the page, so its yellow's bounds are the
# page's. The picture comes a few seconds after the board: the client asks
# for it while Chair's upload is still under way, and the file server's
# "not yet" answer makes it ask again 4 s later.
BOARD="$((ww - 442))x$((wh - 185))+245+148"
page="" yellow=0 dark=""
for _ in $(seq 100); do
    shot "$meeting" newuser-4-whiteboard
    convert "$art/newuser-4-whiteboard.png" -crop "$BOARD" +repage "$work/board.png" 2>/dev/null
    page="$(convert "$work/board.png" -fuzz 8% -fill white -opaque 'rgb(250,220,60)' -fill black +opaque white \
        -format "%@" info: 2>/dev/null)"
    if [[ "$page" =~ ^400x300\+[0-9]+\+[0-9]+$ ]]; then
        convert "$work/board.png" -crop "$page" +repage "$work/page.png" 2>/dev/null
        yellow="$(convert "$work/page.png" -fuzz 8% -fill white -opaque 'rgb(250,220,60)' -fill black +opaque white \
            -colorspace gray -format "%[fx:mean]" info: 2>/dev/null)"
        # The drawing's black outline, where it lies on the page.
        dark="$(convert "$work/page.png" -colorspace gray -threshold 15% -negate -format "%@" info: 2>/dev/null)"
        [[ -n "$dark" ]] && awk -v y="$yellow" 'BEGIN { exit !(y >= 0.6 && y <= 0.8) }' && break
    fi
    sleep 0.2
done
[[ "$page" =~ ^400x300\+[0-9]+\+[0-9]+$ ]] || fail "the client's board shows no picture (its yellow spans ${page:-nothing})"
awk -v y="$yellow" 'BEGIN { exit !(y >= 0.6 && y <= 0.8) }' || fail "the picture covers $yellow of the page"
# The rectangle's outline spans 281 x 121 from (60, 160), give or take its
# line's width.
[[ "$dark" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "the client's board shows no drawing ($dark)"
read -r dw dh dx dy <<<"${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
near() { (($1 - $2 <= 3 && $2 - $1 <= 3)); }
near "$dx" 60 && near "$dy" 160 && near "$((dx + dw))" 341 && near "$((dy + dh))" 281 ||
    fail "the rectangle drawn over rows 160 to 280, columns 60 to 340, shows at $dark"
# Chair's pointer, last moved to the rectangle's top right corner, is there.
ptr="$(convert "$work/page.png" -format "%[fx:int(255*p{343,163}.r)] %[fx:int(255*p{343,163}.g)]" info: 2>/dev/null)"
read -r pr pg <<<"$ptr"
[[ -n "${pg:-}" ]] && ((pr > 200 && pg < 150)) || fail "Chair's pointer is not at the rectangle's corner ($ptr)"
note "4. whiteboard $board opened by Chair with a picture: the client's tab shows the picture as the page ($page in the board's area, $yellow of it yellow) and the rectangle at $dark, Chair's pointer at its corner"

# A blank board's page, taller than the area, opens at 100 % at its top
# left too: its top edge where the picture's page had it, and a rectangle
# drawn near its top (rows 24 to 124 of 1,024) in sight.
echo "wb-open" >&6
for _ in $(seq 100); do [[ "$(grep -c "driver: ok wb-open" "$work/chair.log")" -ge 2 ]] && break; sleep 0.1; done
board2="$(sed -n 's/.*driver: wb \([0-9][0-9]*\).*/\1/p' "$work/chair.log" | tail -1)"
[[ -n "$board2" && "$board2" != "$board" ]] || fail "Chair's blank board did not open"
echo "wb-draw $board2 rect 100,900 300,1000" >&6
# Until the new board's tab comes, the shots show the picture's board: no
# white in the area at all (its box is 0x0 at the area's far corner) and
# its own 282 x 122 rectangle. Wait for a white page with this board's
# 201 x 101 rectangle on it.
white="" dark=""
for _ in $(seq 100); do
    shot "$meeting" newuser-4-whiteboard-tall
    convert "$art/newuser-4-whiteboard-tall.png" -crop "$BOARD" +repage "$work/board.png" 2>/dev/null
    white="$(convert "$work/board.png" -fill black +opaque white -format "%@" info: 2>/dev/null)"
    dark="$(convert "$work/board.png" -colorspace gray -threshold 15% -negate -format "%@" info: 2>/dev/null)"
    [[ "$white" =~ ^[1-9][0-9]*x[1-9][0-9]*\+ && "$dark" =~ ^(19[89]|20[0-4])x(9[89]|10[0-4])\+ ]] && break
    sleep 0.2
done
[[ "$white" =~ ^([1-9][0-9]*)x([1-9][0-9]*)\+([0-9]+)\+([0-9]+)$ ]] || fail "the blank board shows no page ($white)"
read -r _ _ wx0 wy0 <<<"${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
[[ "$page" =~ \+([0-9]+)$ ]] && near "$wy0" "${BASH_REMATCH[1]}" ||
    fail "the tall page does not open at its top (its top at $wy0, the picture's page at $page)"
[[ "$dark" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "the blank board shows no drawing ($dark)"
read -r dw dh dx dy <<<"${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
near "$((dx - wx0))" 100 && near "$((dy - wy0))" 24 && near "$dw" 201 && near "$dh" 101 ||
    fail "the rectangle near the tall page's top shows at $dark (the page at $white)"
note "4. a blank board's tall page opens at 100 % at its top left ($white in the board's area), the rectangle at its top in sight"

# ---- 5. Chair's screen shared
echo "state $FIRST vnc 2" >&6
wait_for "$work/client.log" "onVNCCallBack real size:{$SHARE_W, $SHARE_H}" 150 || fail "the client's sharing tab got no screen size"
sleep 2
shot "$meeting" newuser-5-sharing
note "5. sharing: the sharing tab got Chair's $SHARE_W x $SHARE_H screen"

# ---- 6. the chair changes the layout
echo "layout 3 split=9" >&6
split_is 9 9 || fail "the window did not follow the chair's nine tiles"
sleep 1
shot "$meeting" newuser-6-layout-9
echo "layout 1" >&6
split_is 0 4 || fail "the window did not go back to the standard layout"
sleep 1
shot "$meeting" newuser-6-layout-standard
note "6. layout: nine tiles, then the standard layout"

# ---- 7. leave through the quit sheet
click "$meeting" 640 400
xdotool key --clearmodifiers ctrl+q
sheet="$(window '^Leave$')" || fail "no quit sheet"
sleep 0.3
shot "$meeting" newuser-7-quit-sheet
click "$sheet" 313 89
ended_within "$clientpid" 100 || fail "the client did not end after Leave"
wait "$clientpid" || fail "the client ended with $?"
wait_for "$work/chair.log" "OnUserLeave($pat)" || fail "Chair did not see the client leave"
note "7. left through the quit sheet; the client ended"
cp "$work/client.log" "$art/newuser-client.log"
echo "PASS"
