#!/usr/bin/env bash
# The meeting data area on a real X server (Xvfb with openbox), driven with
# xdotool, against qv-localservice on free loopback ports, with a windowless
# driver (Cora) in room 1001 whose screen the service's test sharer stands
# in for:
#   1. the client signs in to room 1001; Cora starts sharing; the client's
#      sharing tab appears and shows the sharer's pattern, fitted;
#   2. the zoom pop-up at 100 %: the view is the pattern's own size, centred;
#   3. at 50 %: half of it, centred;
#   4. Cora, given the chair and the data state, opens a whiteboard and draws;
#      the client's whiteboard tab, chosen and zoomed to the whole page,
#      shows the drawing;
#   5. Cora shares media: a third tab; in a narrower window the bar scrolls
#      and its left arrow selects the board's tab;
#   6. Cora stops sharing: the sharing tab goes, the other two stay;
#   7. Cora opens a three-page document from the room's files: the client's
#      new tab shows page 1; its page menu turns to page 2; its zoom menu
#      halves the page and fits it to the width; Cora's turn to page 3 is
#      followed, and the menu turns back;
#   8. a document that is not a picture: the client says it cannot show it
#      and leaves no tab for it;
#   9. the tab bar's full-screen button: the window and the board fill the
#      screen; the chat pop-up opens below the tool bar and Return there
#      sends; the exit button brings the window and its columns back;
#  10. given the main right, the client hands it back with its tool bar;
#  11. a chat line typed before the chair changes the layout is sent by
#      Return after it.
# Every step leaves a PNG in the artefacts folder; the pattern's presence is
# checked by its colours.
# Usage: data-area.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
begin_run dataarea dataarea-failure "$@"
isolate_user
export QV_SOUND_BACKEND=none QV_CAPTURE_BACKEND=virtual QV_AUDIO_BACKEND=virtual

# The first member of the room (Cora, user 100000) is the one whose screen the test
# sharer shows: 320 x 240 in the sharer's pattern.
SHARE_W=320 SHARE_H=240
CORA=100000
start_service "$CORA" "$SHARE_W" "$SHARE_H"
start_x 1400x960

start_driver cora Cora 6 --timeout 240000
in_room cora Cora

# ---- 1. the client signs in; Cora shares
"$client" "quorvane://roomID(1001)nickName(Pat)svrAddress(127.0.0.1)svrPort($port)" >"$work/client.log" 2>&1 &
pids+=($!)
login="$(window '^Quorvane Meeting$')" || fail "no login window"
sleep 0.5
click "$login" 220 370
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
xdotool windowsize "$meeting" 1280 860
sleep 1
notice
wait_for "$work/cora.log" ",Pat," || fail "Cora never saw the client"
sleep 0.5
echo "state $CORA vnc 2" >&6
wait_for "$work/client.log" "onVNCCallBack real size:{$SHARE_W, $SHARE_H}" 150 || fail "the client's sharing tab got no screen size"
sleep 1.5
shot "$meeting" dataarea-sharing-fitted
# The scroll view of the sharing tab in the meeting window (1280 x 860) and
# the colour behind the remote screen.
SCROLL="800x680+242+145"
CENTRE_X=642 CENTRE_Y=485
BACK="rgb(60,64,72)"
# The share of the scroll view's pixels that are not its background.
covered() {
    convert "$art/$1.png" -crop "$SCROLL" +repage -fuzz 3% -fill black -opaque "$BACK" -fill white +opaque black \
        -colorspace gray -format "%[fx:mean]" info: 2>/dev/null
}
# Whether the pattern's pixel at the centre is there (not the background).
centre_shown() {
    local c
    c="$(convert "$art/$1.png" -format "%[pixel:p{$CENTRE_X,$CENTRE_Y}]" info: 2>/dev/null)"
    [[ -n "$c" && "$c" != "srgb(60,64,72)" ]]
}
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }
# Shoots the window as NAME until the command holds, at most 30 s: what
# another user did comes to this screen in the client's own time.
shot_until() {  # window name command...
    local w="$1" n="$2"
    shift 2
    for _ in $(seq 60); do
        shot "$w" "$n"
        "$@" && return 0
        sleep 0.5
    done
    return 1
}
zoom() {  # the zoom pop-up: keys from the current item, then Return
    click "$meeting" 300 128
    xdotool key $1 Return
    sleep 1.5
}

f="$(covered dataarea-sharing-fitted)"
between "$f" 0.6 1.0 || fail "the fitted screen covers $f of the view"

# ---- 2. 100 %: 320 x 240 of the 800 x 680 view
zoom "Up Up Up Up"
shot "$meeting" dataarea-sharing-100
f="$(covered dataarea-sharing-100)"
between "$f" 0.12 0.16 || fail "at 100 % the screen covers $f of the view"
centre_shown dataarea-sharing-100 || fail "at 100 % the centre shows no pattern"

# ---- 3. 50 %: 160 x 120
zoom "Down Down"
shot "$meeting" dataarea-sharing-50
f="$(covered dataarea-sharing-50)"
between "$f" 0.025 0.045 || fail "at 50 % the screen covers $f of the view"
centre_shown dataarea-sharing-50 || fail "at 50 % the centre shows no pattern"

# ---- 4. Cora opens a whiteboard and draws: the client's whiteboard tab shows it
grep -q "whiteboard sign-in of user 100001" "$work/service.log" || fail "the client's board set did not sign in"
echo "chair chair-1089" >&6
wait_for "$work/cora.log" "OnUserRight($CORA,3)" || fail "Cora did not get the chair"
echo "state $CORA data 2" >&6
wait_for "$work/cora.log" "OnUserDataState($CORA,2)" || fail "Cora did not get the data state"
echo "wb-start" >&6
wait_for "$work/service.log" "whiteboard sign-in of user $CORA" || fail "Cora's board set did not sign in"
echo "wb-open" >&6
wait_for "$work/cora.log" "driver: wb [0-9]" 100 || fail "Cora opened no board"
board="$(sed -n 's/^driver: wb \([0-9]*\)$/\1/p' "$work/cora.log" | tail -1)"
echo "wb-draw $board rect 60,60 400,300" >&6
echo "wb-draw $board ellipse 120,100 340,260" >&6
sleep 1
shot "$meeting" dataarea-whiteboard-added
click "$meeting" 471 97                   # the board's tab, the second
sleep 1
click "$meeting" 397 128                  # its zoom pop-up: the whole page
xdotool key Down Down Down Down Down Return
sleep 1.5
shot "$meeting" dataarea-whiteboard
# The drawing's black outlines on the white page.
dark="$(convert "$art/dataarea-whiteboard.png" -crop "$SCROLL" +repage -colorspace gray -threshold 30% -negate \
    -format "%[fx:mean]" info: 2>/dev/null)"
between "$dark" 0.0001 0.2 || fail "the board shows no drawing ($dark of its pixels dark)"


# ---- 5. Cora shares media too: a third tab, the media-share tab, selected;
# in a narrower window the bar scrolls and the arrows move the selection
echo "state $CORA share 1 0" >&6
wait_for "$work/client.log" "onWndStateChanged :4" 100 || fail "the media-share tab was not selected"
xdotool windowsize "$meeting" 900 860
sleep 1.5
shot "$meeting" dataarea-three-tabs
n="$(grep -c "onWndStateChanged :1" "$work/client.log")"
click "$meeting" 253 97                   # the left arrow: the board's tab
wait_more "$work/client.log" "onWndStateChanged :1" "$n" || fail "the left arrow selected no board"
sleep 1
shot "$meeting" dataarea-three-tabs-left
xdotool windowsize "$meeting" 1280 860
sleep 1
click "$meeting" 330 97                   # the first tab: the sharing tab
sleep 1

# ---- 6. Cora stops sharing: the sharing tab goes
echo "state $CORA vnc 0" >&6
sleep 1.5
sharing_gone() {
    [[ "$(convert "$art/dataarea-sharing-stopped.png" -format "%[pixel:p{$CENTRE_X,$CENTRE_Y}]" info: 2>/dev/null)" != "srgb(60,64,72)" &&
        "$(convert "$art/dataarea-sharing-stopped.png" -format "%[pixel:p{613,97}]" info: 2>/dev/null)" == "srgb(214,222,232)" ]]
}
shot_until "$meeting" dataarea-sharing-stopped sharing_gone
c="$(convert "$art/dataarea-sharing-stopped.png" -format "%[pixel:p{$CENTRE_X,$CENTRE_Y}]" info: 2>/dev/null)"
[[ "$c" != "srgb(60,64,72)" ]] || fail "the shared screen stayed after the stop ($c)"
# Two tab buttons are left: where the third was, the bar shows its background.
t="$(convert "$art/dataarea-sharing-stopped.png" -format "%[pixel:p{613,97}]" info: 2>/dev/null)"
[[ "$t" == "srgb(214,222,232)" ]] || fail "the tab button stayed after the stop ($t)"

# ---- 7. Cora opens a document of three pages from the room's files: the
# client's new tab shows its first page, the page menu moves between the
# pages, the zoom menu sizes the page, and Cora's page change is followed
mkdir -p "$work/deck"
colour=(none red lime blue)
for n in 1 2 3; do
    # A white mark in the top-left corner shows which way up the page is.
    convert -size 480x360 "xc:${colour[$n]}" -fill white -draw "rectangle 40,40 200,120" -quality 95 \
        "$work/deck/p$n.jpg" || fail "no page $n for the document"
done
# The share of the board's view in one colour, and that view's page menu
# and zoom menu.
BOARD="800x680+242+145"
part() {
    convert "$art/$1.png" -crop "$BOARD" +repage -fuzz 12% -transparent "$2" -alpha extract -negate \
        -format "%[fx:mean]" info: 2>/dev/null
}
page_menu() { click "$meeting" 292 128; xdotool key $1 Return; sleep 1.5; }
zoom_menu() { click "$meeting" 397 128; xdotool key $1 Return; sleep 1.5; }
echo "upload $work/deck" >&6
wait_for "$work/cora.log" "driver: uploaded " 300 || fail "Cora's document was not uploaded"
echo "wb-openfile deck" >&6
wait_for "$work/cora.log" "driver: ok wb-openfile" 100 || fail "Cora's document did not open"
doc="$(sed -n 's/^driver: wb \([0-9]*\)$/\1/p' "$work/cora.log" | tail -1)"
wait_for "$work/cora.log" "WB.AddWB($doc,p1,1)" 50 || fail "the document's board is not a picture document"
# The client follows Cora to the new board; its pages come one by one.
for _ in $(seq 50); do
    sleep 0.2
    shot "$meeting" dataarea-document
    between "$(part dataarea-document red)" 0.25 0.34 && break
done
f="$(part dataarea-document red)"
between "$f" 0.25 0.34 || fail "the document's first page covers $f of the board's view at 100 %"
t="$(convert "$art/dataarea-document.png" -format "%[pixel:p{613,97}]" info: 2>/dev/null)"
[[ "$t" != "srgb(214,222,232)" ]] || fail "the document has no tab button"

click "$meeting" 292 128                  # the page menu: pages 3, 2, 1
sleep 0.5
shot "$meeting" dataarea-document-pagemenu
xdotool key Up Return
sleep 1.5
shot "$meeting" dataarea-document-page2
f="$(part dataarea-document-page2 lime)"
between "$f" 0.25 0.34 || fail "page 2 covers $f of the board's view"
between "$(part dataarea-document-page2 red)" 0 0.005 || fail "page 1 still shows after choosing page 2"

zoom_menu "Down Down"                     # 100 % -> 50 %
shot "$meeting" dataarea-document-50
f="$(part dataarea-document-50 lime)"
between "$f" 0.05 0.10 || fail "at 50 % the page covers $f of the board's view"
zoom_menu "Down Down"                     # 50 % -> the page's width
shot "$meeting" dataarea-document-fitwidth
f="$(part dataarea-document-fitwidth lime)"
between "$f" 0.6 0.9 || fail "fitted to its width the page covers $f of the board's view"

echo "wb-page $doc 3" >&6                 # Cora turns to page 3
sleep 2
shot_until "$meeting" dataarea-document-page3 eval 'between "$(part dataarea-document-page3 blue)" 0.6 0.9'
f="$(part dataarea-document-page3 blue)"
between "$f" 0.6 0.9 || fail "Cora's page 3 covers $f of the board's view"
page_menu "Down"                          # from page 3 down to page 2
shot "$meeting" dataarea-document-back2
f="$(part dataarea-document-back2 lime)"
between "$f" 0.6 0.9 || fail "back on page 2 the page covers $f of the board's view"

# ---- 8. A document that is not a picture cannot be a board here: the
# client says so and makes no tab for it
convert -size 64x64 xc:orange "$work/notes.png" || fail "no file for the unsupported document"
echo "upload $work/notes.png" >&6
wait_for "$work/cora.log" "driver: uploaded .* notes.png" 300 || fail "Cora's second file was not uploaded"
echo "wb-openfile notes.png" >&6
wait_for "$work/cora.log" "driver: ok wb-openfile" 100 || fail "Cora's second document did not open"
sleep 2
shot_until "$meeting" dataarea-document-unsupported eval \
    'between "$(convert "$art/dataarea-document-unsupported.png" -format "%[fx:int(255*p{600,185}.r)]" info: 2>/dev/null)" 150 255'
# The sheet hangs from the tab bar over the page: grey where the page was.
sheet="$(convert "$art/dataarea-document-unsupported.png" -format "%[fx:int(255*p{600,185}.r)]" info: 2>/dev/null)"
between "${sheet:-0}" 150 255 || fail "no sheet says the document cannot be shown"
click "$meeting" 763 170                  # its button
sleep 1
shot "$meeting" dataarea-document-refused
t="$(convert "$art/dataarea-document-refused.png" -format "%[pixel:p{765,97}]" info: 2>/dev/null)"
[[ "$t" == "srgb(214,222,232)" ]] || fail "the refused document left a tab button ($t)"
between "$(part dataarea-document-refused lime)" 0.6 0.9 || fail "the refused document hid the board"

# ---- 9. The tab bar's full-screen button: the window fills the screen and
# the data area the window; the tool bar's chat item opens the chat pop-up
# below it, where Return sends; the exit button brings the window back
fs_state() { xprop -id "$meeting" _NET_WM_STATE 2>/dev/null; }
region() {  # png crop colour: the share of the crop in that colour
    convert "$art/$1.png" -crop "$2" +repage -fuzz 12% -transparent "$3" -alpha extract -negate \
        -format "%[fx:mean]" info: 2>/dev/null
}
click "$meeting" 1028 97                  # the full-screen button at the bar's right end
for _ in $(seq 50); do fs_state | grep -q FULLSCREEN && break; sleep 0.1; done
fs_state | grep -q FULLSCREEN || fail "the full-screen button left the window as it was"
sleep 1.5
import -window root "$art/dataarea-fullscreen.png" 2>/dev/null
# The page, fitted to the width of the whole screen, reaches the screen's
# right edge where the video column stood.
f="$(region dataarea-fullscreen 60x600+1290+200 lime)"
between "$f" 0.9 1 || fail "in full screen the board does not fill the window ($f at its right edge)"
echo "chat 0 Cora in full screen" >&6
wait_for "$work/client.log" "onWndStateChanged" 10
sleep 1
click "$meeting" 734 48                   # the tool bar's chat item, shown in full screen
pop="$(window '^Chat$')" || fail "the chat item opened no pop-up"
sleep 0.5
import -window root "$art/dataarea-fullscreen-chat.png" 2>/dev/null
py="$(xwininfo -id "$pop" | sed -n 's/.*Absolute upper-left Y: *//p')"
[[ "${py:-0}" -ge 80 ]] || fail "the chat pop-up covers the menu bar or the tool bar (top at $py)"
click "$pop" 150 385                      # its input field
xdotool type --delay 5 "Pat from the pop-up"
sleep 0.2
xdotool key Return
wait_for "$work/cora.log" "OnChatMsg([0-9]*,0,0,Pat from the pop-up)" 50 || fail "Return in the chat pop-up sent nothing"
xdotool mousemove 1386 97 click 1         # the exit button, where the other one was
for _ in $(seq 50); do fs_state | grep -q FULLSCREEN || break; sleep 0.1; done
fs_state | grep -q FULLSCREEN && fail "the exit button left the window in full screen"
sleep 1.5
shot "$meeting" dataarea-fullscreen-left
w="$(xwininfo -id "$meeting" | sed -n 's/.*Width: *//p')"
[[ "$w" == 1280 ]] || fail "after full screen the window is $w wide"
[[ "$(region dataarea-fullscreen-left 200x300+10+150 lime)" == 0 ]] || fail "the board still covers the participants"
f="$(region dataarea-fullscreen-left 780x560+250+160 lime)"
between "$f" 0.6 1 || fail "back from full screen the board covers $f of the centre"

# ---- 10. Cora hands the main right to the client: the tool bar's Present
# item turns into the one that hands it back, and a click does
PAT=100001
echo "state $PAT data 2" >&6
wait_for "$work/cora.log" "OnUserDataState($PAT,2)" || fail "the client was not given the data state"
sleep 1
shot "$meeting" dataarea-main-right
click "$meeting" 114 50                   # the tool bar's main item
wait_for "$work/cora.log" "OnUserDataState($PAT,0)" 50 || fail "the main item did not hand the main right back"
sleep 0.5
shot "$meeting" dataarea-main-right-back

# ---- 11. A line typed in the chat while the chair changes the layout: the
# columns move, and Return still sends it
echo "state $CORA data 2" >&6
wait_for "$work/cora.log" "OnUserDataState($CORA,2)" || fail "Cora did not get the data state back"
click "$meeting" 120 788                  # the chat's input field
xdotool type --delay 5 "Pat across layouts"
n="$(grep -c "video area: split" "$(trace_log)")"
echo "layout 3 split=4" >&6
changed=0
for _ in $(seq 300); do
    [[ "$(grep -c "video area: split 4" "$(trace_log)")" -gt 0 && "$(grep -c "video area: split" "$(trace_log)")" -gt "$n" ]] && { changed=1; break; }
    sleep 0.1
done
((changed)) || fail "the layout did not change to four tiles"
sleep 0.5
xdotool key Return
wait_for "$work/cora.log" "OnChatMsg($PAT,0,0,Pat across layouts)" 50 || fail "Return after the layout change sent nothing"
shot "$meeting" dataarea-chat-across-layouts
echo "layout 1" >&6
echo "PASS"
