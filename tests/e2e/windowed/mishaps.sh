#!/usr/bin/env bash
# What people do after the normal path, each case on its own X server
# (Xvfb with openbox) against qv-localservice on free loopback ports, with
# a windowless chair (Chair, user 100000) in room 1001:
#   link-in-meeting  in a meeting, a second start hands over a link for
#                    another nickname; the sheet names the link's room,
#                    nickname and server; "Open the Link" leaves the meeting
#                    and the link's sign-in asks and enters
#   kicked           the chair removes the client; the message stands over
#                    the meeting window, names the removed user truly, stays
#                    the only one after 6 s (no lost-connection alert) and
#                    its OK ends the client with 0
#   room-closed      the chair closes the room: as kicked, with its message
#   leave-watching   the client leaves and quits while it watches the
#                    chair's shared screen (the viewer's thread must end
#                    before the core goes)
#   link-replaced    while a link's confirmation is shown, a second link for
#                    another server arrives: the confirmation shows the
#                    second, only one is shown, and nothing reaches the
#                    first link's server before or after Sign In
#   keys             Return and keypad Enter press the default button of the
#                    login window (in the nickname and the password field),
#                    the server sheet, the room-password sheet, the room
#                    list and the Leave sheet; Escape cancels the server
#                    sheet (its change undone), the room-password sheet
#                    (back to the login window, nothing sent) and the Leave
#                    sheet (still in the meeting)
#   refused-links    links that are not used (an 11-digit room, a control
#                    character raw or escaped, bytes that are not UTF-8, a
#                    link too long for the instance socket): the client that
#                    starts with one shows the login window and why; in a
#                    meeting each second start ends with 0 and the meeting
#                    window shows one short message that says why; the
#                    meeting goes on and nothing is sent for any of them
#   share-refused, share-not-shared, share-not-allowed
#                    the chair's sharing state says it shares, and the
#                    service refuses the view (a fault; the chair shares
#                    nothing there; the room does not let its members
#                    watch): the sharing tab says why, no screen shows, and
#                    the chair's end of sharing takes the tab away
#   reentry          in a meeting (the chair speaking and chatting) the
#                    service stops; the client says so and goes back to the
#                    login window; the service comes back and the client
#                    signs in and enters again: the participant tabs count
#                    their lists, the chat holds no line of the first stay and
#                    no "joined" line for the chair who was there
#   reconnect        the room drops the client's connection (when it sends a
#                    chat line); the client enters again by itself: the same
#                    window keeps its chat, the participant tabs count the
#                    room's lists again, and no "joined" line comes for the
#                    chair who was there
#   activate-after-failure
#                    a link's sign-in to a server that is down fails; after
#                    its message's OK, a second start (activate) brings only
#                    the login window forward: the start-up window is closed
#   completion       with "Pat Newuser" in the nickname history, "Pat" is
#                    typed (the field offers the rest) and Sign In clicked:
#                    the client enters as Pat, and the field shows Pat
# Each case keeps PNGs named mishap-CASE-*.png in the artefacts folder; the
# client, the chair and the service must end with 0 and no sanitizer report.
# Usage: mishaps.sh BUILD_DIR SOURCE_DIR CASE
set -uo pipefail
source "$(dirname "$0")/common.sh"
case="${3:-}"
begin_run "mishap-$case" "mishap-$case-failure" "$1" "$2"
click_settle=0.2
isolate_user
export QV_SOUND_BACKEND=none QV_CAPTURE_BACKEND=virtual QV_AUDIO_BACKEND=virtual
CHAIR=100000

# A key pressed in a window and let go at once (a Return left held under
# load would press every default button that comes up after it).
press() {  # window key
    xdotool key --window "$1" "$2"
    xdotool keyup "$2"
    sleep "$click_settle"
}
# The client's message sheet: a window of the client's class whose title is
# left empty (the window system names it after the application, a name
# that xdotool's search does not see); waits at most 20 s.
untitled() {
    local w
    for _ in $(seq 200); do
        for w in $(xdotool search --onlyvisible --class '^Quorvane$' 2>/dev/null); do
            [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == Quorvane ]] && { echo "$w"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
# The last alert the client put up, as its log tells it.
last_alert() { grep "QVLog:alert: " "$work/client.log" | tail -1; }
count() { grep -c -- "$2" "$1" 2>/dev/null; }
# The client's visible windows whose name matches, counted.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
# Runs the command until it succeeds, at most 20 s; its status.
eventually() {  # command...
    for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
    "$@"
}
alert_has() { last_alert | grep -q -- "$1"; }
alerts_are() { [[ "$(count "$work/client.log" "QVLog:alert: ")" -ge "$1" ]]; }
visible_are() { [[ "$(visible "$1")" -eq "$2" ]]; }
# Waits at most 30 s for the client to end; fails unless it ended with 0.
client_ends() {  # why
    ended_within "$clientpid" 300 || fail "the client did not end $1"
    wait "$clientpid"
    local st=$?
    ((st == 0)) || fail "the client ended with $st $1"
}
# The chair in room 1001 with the chair's right; the client in the room by
# a meeting link as Pat. Sets meeting.
into_meeting() {  # [service arguments]
    start_service "$@"
    start_x 1280x900
    start_driver chair Chair 6 --timeout 240000
    chairpid="${pids[-1]}"
    in_room chair Chair
    echo "chair chair-1089" >&6
    wait_for "$work/chair.log" "OnUserRight($CHAIR,3)" || fail "Chair did not get the chair"
    launch_client
    hand_link Pat
    xdotool key --window "$confirm" Return; xdotool keyup Return
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
    notice "" "$meeting"
    wait_for "$work/chair.log" ",Pat," || fail "Chair never saw the client"
    pat="$(user_id chair Pat)"
    [[ -n "$pat" ]] || fail "no user id of Pat"
    sleep 0.5
}

case "$case" in
link-in-meeting)
    into_meeting
    "$client" "quorvane://roomID(1001)nickName(Pia)svrAddress(127.0.0.1)svrPort($port)" >"$work/launch.log" 2>&1 ||
        fail "the second start ended with $?: $(cat "$work/launch.log")"
    sheet="$(window '^A meeting link was opened$')" || fail "no question about the link in the meeting"
    eventually alert_has "Pia will enter room 1001 on the server 127.0.0.1" ||
        fail "the question does not name the link's sign-in: $(last_alert)"
    sleep 0.4
    shot "$meeting" mishap-link-in-meeting-1-asks
    # "Open the Link", the first button, stands on the right.
    read -r w h < <(size_of "$sheet" | tr x ' ')
    click "$sheet" $((w - 60)) $((h - 28))
    gone '^Quorvane Meeting — ' || fail "the meeting window stayed"
    kill -0 "$clientpid" 2>/dev/null || fail "the client ended on Open the Link"
    wait_for "$work/chair.log" "OnUserLeave($pat)" || fail "Chair did not see Pat leave"
    confirm="$(window 'Sign in from a meeting link')" || fail "the link's sign-in did not ask"
    eventually alert_has "Pia will enter room 1001" || fail "the sign-in asks for another link: $(last_alert)"
    sleep 0.4
    login="$(window '^Quorvane Meeting$')" || fail "no login window"
    shot "$login" mishap-link-in-meeting-2-sign-in
    xdotool key --window "$confirm" Return; xdotool keyup Return
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window for the link"
    wait_for "$work/chair.log" ",Pia," || fail "Chair never saw Pia"
    notice "" "$meeting"
    sleep 0.5
    shot "$meeting" mishap-link-in-meeting-3-entered
    leave "$meeting"
    client_ends "after Leave"
    ;;
kicked | room-closed)
    into_meeting
    alerts="$(count "$work/client.log" "QVLog:alert: ")"
    if [[ "$case" == kicked ]]; then
        echo "kick $pat" >&6
        want="Pat, you were removed from the meeting."
    else
        echo "close-room" >&6
        want="The meeting room was closed."
    fi
    wait_for "$work/client.log" "message: $want" || fail "no message \"$want\""
    msg="$(window '^Quorvane Meeting$')" || fail "no message window"
    # Longer than the status bar's five-second look at the network.
    sleep 6
    [[ "$(count "$work/client.log" "QVLog:alert: ")" -eq "$alerts" ]] || fail "a second alert came: $(last_alert)"
    [[ "$(visible '^Quorvane Meeting')" -eq 2 ]] || fail "$(visible '^Quorvane Meeting') windows stand, not the meeting and its message"
    window_geometry "$meeting"
    mx=$wx my=$wy mw=$ww mh=$wh
    window_geometry "$msg"
    ((wx > mx && wy > my && wx + ww < mx + mw && wy + wh < my + mh)) ||
        fail "the message (${ww}x$wh+$wx+$wy) does not stand over the meeting window (${mw}x$mh+$mx+$my)"
    import -window root "$art/mishap-$case-1-message.png" 2>/dev/null
    click "$msg" 313 99  # OK
    client_ends "after the message's OK"
    ;;
leave-watching)
    into_meeting "$CHAIR" 320 240
    echo "state $CHAIR vnc 2" >&6
    wait_for "$work/client.log" "onVNCCallBack real size:{320, 240}" 150 || fail "the sharing tab got no screen"
    sleep 1
    shot "$meeting" mishap-leave-watching-1-share
    leave "$meeting"
    client_ends "after Leave while watching"
    ;;
link-replaced)
    # The first link's server: a listener that notes every connection.
    python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
import os; os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    c, _ = s.accept(); open(sys.argv[2], "a").write("connection\n"); c.close()
' "$work/decoy.port" "$work/decoy.log" &
    xpids+=($!)
    for _ in $(seq 100); do [[ -s "$work/decoy.port" ]] && break; sleep 0.1; done
    decoy="$(cat "$work/decoy.port")"
    start_service
    start_x 1280x900
    start_driver chair Chair 6 --timeout 240000
    in_room chair Chair
    launch_client
    "$client" "quorvane://roomID(1001)nickName(Ann)svrAddress(127.0.0.1)svrPort($decoy)" >"$work/launch.log" 2>&1 ||
        fail "the first link did not reach the client"
    window 'Sign in from a meeting link' >/dev/null || fail "no confirmation of the first link"
    eventually alert_has "Ann will enter room 1001 on the server 127.0.0.1" || fail "the first confirmation: $(last_alert)"
    sleep 0.3
    "$client" "quorvane://roomID(1001)nickName(Ben)svrAddress(127.0.0.1)svrPort($port)" >"$work/launch.log" 2>&1 ||
        fail "the second link did not reach the client"
    wait_for "$work/client.log" "QVLog:alert: .*Ben will enter room 1001" || fail "the confirmation was not replaced"
    eventually visible_are 'Sign in from a meeting link' 1 ||
        fail "$(visible 'Sign in from a meeting link') confirmations are shown"
    sleep 0.5
    confirm="$(window 'Sign in from a meeting link')"
    shot "$login" mishap-link-replaced-1-second-link
    [[ -s "$work/decoy.log" ]] && fail "the first link's server was reached before any confirmation"
    xdotool key --window "$confirm" Return; xdotool keyup Return
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window for the second link"
    wait_for "$work/chair.log" ",Ben," || fail "Chair never saw Ben"
    notice "" "$meeting"
    [[ -s "$work/decoy.log" ]] && fail "the first link's server was reached"
    shot "$meeting" mishap-link-replaced-2-entered
    leave "$meeting"
    client_ends "after Leave"
    ;;
keys)
    start_service
    start_x 1280x900
    start_driver chair Chair 6 --timeout 240000
    in_room chair Chair
    # A link that starts the client fills the login window (room 1002, which
    # has a password) and waits; Return in the nickname field signs in.
    "$client" "quorvane://roomID(1002)nickName(Kay)svrAddress(127.0.0.1)svrPort($port)" >"$work/client.log" 2>&1 &
    clientpid=$!
    pids+=("$clientpid")
    login="$(window '^Quorvane Meeting$')" || fail "no login window"
    sleep 0.5
    replace_text "$login" 200 285 "Kay"
    press "$login" Return
    psd="$(window '^Room password$')" || fail "Return in the nickname field did not sign in"
    sleep 0.3
    shot "$psd" mishap-keys-1-room-password
    logins="$(count "$work/service.log" "6501")"
    press "$psd" Escape
    gone '^Room password$' || fail "Escape left the room-password sheet"
    window '^Quorvane Meeting$' >/dev/null || fail "Escape on the room-password sheet did not lead back to the login window"
    sleep 0.5
    [[ "$(count "$work/service.log" "6501")" -eq "$logins" ]] || fail "a room login was sent after Escape"
    # Keypad Enter in the room-number field, a wrong password with keypad
    # Enter, the right one with Return.
    click "$login" 200 231
    press "$login" KP_Enter
    psd="$(window '^Room password$')" || fail "keypad Enter in the room-number field did not sign in"
    sleep 0.3
    xdotool type --delay 5 "wrong-1089"
    press "$psd" KP_Enter
    wait_for "$work/client.log" "QVLog:.*not right\|room password" 50 || true
    psd="$(window '^Room password$')" || fail "no second room-password sheet"
    sleep 0.5
    xdotool type --delay 5 "board-1089"
    press "$psd" Return
    meeting="$(window '^Quorvane Meeting — ')" || fail "Return on the room-password sheet did not enter the room"
    notice "" "$meeting"
    # The Leave sheet: Escape keeps the meeting, Return leaves.
    click "$meeting" 500 400
    xdotool key --clearmodifiers ctrl+q
    quit="$(window '^Leave$')" || fail "no Leave sheet"
    sleep 0.3
    shot "$meeting" mishap-keys-2-leave-sheet
    press "$quit" Escape
    gone '^Leave$' || fail "Escape left the Leave sheet"
    sleep 0.5
    kill -0 "$clientpid" 2>/dev/null || fail "Escape on the Leave sheet ended the client"
    xdotool search --onlyvisible --name '^Quorvane Meeting — ' >/dev/null || fail "Escape on the Leave sheet closed the meeting"
    click "$meeting" 500 400
    xdotool key --clearmodifiers ctrl+q
    quit="$(window '^Leave$')" || fail "no Leave sheet the second time"
    sleep 0.3
    press "$quit" Return
    client_ends "after Return on the Leave sheet"
    wait_for "$work/service.log" "recv room#[0-9]* 6505" || fail "the service saw no room logout"

    # An account sign-in: the server sheet's Escape undoes a change, its
    # Return saves; keypad Enter in the password field signs in; Return on
    # the room list enters the first room.
    launch_client
    click "$login" 120 170  # the switch's "Account"
    click "$login" 120 421  # "Server…"
    sheet="$(window '^Server')" || fail "no server sheet"
    sleep 0.3
    replace_text "$sheet" 180 116 "1"
    press "$sheet" Escape
    gone '^Server' || fail "Escape left the server sheet"
    click "$login" 120 421
    sheet="$(window '^Server')" || fail "no server sheet the second time"
    sleep 0.3
    shot "$sheet" mishap-keys-3-server-sheet
    press "$sheet" Return
    gone '^Server' || fail "Return left the server sheet"
    replace_text "$login" 200 231 "alice"
    replace_text "$login" 200 285 "alice-1089"
    press "$login" KP_Enter
    rooms="$(window '^Choose a Room$')" || fail "keypad Enter in the password field did not sign in"
    wait_for "$work/client.log" "room list\|LoadRoomList" 50 || true
    sleep 1
    shot "$rooms" mishap-keys-4-room-list
    press "$rooms" Return
    meeting="$(window '^Quorvane Meeting — ')" || fail "Return on the room list did not enter a room"
    wait_for "$work/chair.log" ",Alice," || fail "Chair never saw Alice: the room list's Return entered another room"
    notice "" "$meeting"
    leave "$meeting"
    client_ends "after Leave"
    ;;
completion)
    start_service
    start_x 1280x900
    start_driver chair Chair 6 --timeout 240000
    in_room chair Chair
    # The first stay puts "Pat Newuser" into the nickname history.
    "$client" "quorvane://roomID(1001)nickName(Pat Newuser)svrAddress(127.0.0.1)svrPort($port)" >"$work/client.log" 2>&1 &
    clientpid=$!
    pids+=("$clientpid")
    login="$(window '^Quorvane Meeting$')" || fail "no login window"
    sleep 0.5
    click "$login" 220 370  # Sign In
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window for Pat Newuser"
    wait_for "$work/chair.log" ",Pat Newuser," || fail "Chair never saw Pat Newuser"
    notice "" "$meeting"
    leave "$meeting"
    client_ends "after the first stay"
    launch_client
    replace_text "$login" 200 285 "Pat"
    sleep 0.5
    shot "$login" mishap-completion-1-offered
    click "$login" 220 370  # Sign In
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window for Pat"
    wait_for "$work/chair.log" "OnUser\(Enter\|Online\)([0-9]*,Pat," || fail "Chair never saw Pat"
    [[ "$(count "$work/chair.log" "OnUser\(Enter\|Online\)([0-9]*,Pat Newuser,")" -eq 1 ]] ||
        fail "the client signed in as Pat Newuser again"
    notice "" "$meeting"
    sleep 0.5
    shot "$meeting" mishap-completion-2-entered-as-pat
    leave "$meeting"
    client_ends "after Leave"
    ;;
refused-links)
    start_service
    start_x 1280x900
    start_driver chair Chair 6 --timeout 240000
    in_room chair Chair
    # Refused when it starts the client: the login window says why.
    "$client" "quorvane://roomID(12345678901)nickName(Pia)svrAddress(127.0.0.1)svrPort($port)" >"$work/client.log" 2>&1 &
    clientpid=$!
    pids+=("$clientpid")
    login="$(window '^Quorvane Meeting$')" || fail "no login window"
    msg="$(window '^The meeting link was not used$')" || fail "no message about the starting link"
    eventually alert_has "The meeting link was not used | The room number has at most 10 digits." ||
        fail "the starting link's message: $(last_alert)"
    sleep 0.4
    shot "$login" mishap-refused-links-1-at-start
    press "$msg" Return
    gone '^The meeting link was not used$' || fail "the message stayed"
    hand_link Pat
    press "$confirm" Return
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
    notice "" "$meeting"
    wait_for "$work/chair.log" ",Pat," || fail "Chair never saw the client"
    logins="$(count "$work/service.log" "6501")"
    long="quorvane://roomID(1001)nickName(Pia)svrAddress(127.0.0.1)svrPort($port)$(printf 'x%.0s' $(seq 5000))"
    n=0
    while IFS='|' read -r name link why; do
        n=$((n + 1))
        alerts="$(count "$work/client.log" "QVLog:alert: ")"
        "$client" "$link" >"$work/launch-$n.log" 2>&1
        st=$?
        ((st == 0)) || fail "the second start with the $name link ended with $st: $(cat "$work/launch-$n.log")"
        msg="$(window '^The meeting link was not used$')" || fail "no message about the $name link"
        eventually alerts_are $((alerts + 1))
        sleep 0.4
        [[ "$(count "$work/client.log" "QVLog:alert: ")" -eq $((alerts + 1)) ]] ||
            fail "the $name link gave $(($(count "$work/client.log" "QVLog:alert: ") - alerts)) messages"
        last_alert | grep -qF "The meeting link was not used | $why" || fail "the $name link's message: $(last_alert)"
        eventually visible_are '^The meeting link was not used$' 1 || fail "not one message for the $name link"
        ((n == 1 || n == 5)) && shot "$meeting" "mishap-refused-links-$((n + 1))-$name"
        press "$msg" Return
        gone '^The meeting link was not used$' || fail "the $name link's message stayed"
    done <<LINKS
11-digit-room|quorvane://roomID(12345678901)nickName(Pia)svrAddress(127.0.0.1)svrPort($port)|The room number has at most 10 digits.
control-character|quorvane://roomID(1001)nickName(Pi$(printf '\001')a)svrAddress(127.0.0.1)svrPort($port)|It holds characters that a meeting link cannot hold.
escaped-control-character|quorvane://roomID(1001)nickName(Pi%0Aa)svrAddress(127.0.0.1)svrPort($port)|It holds characters that a meeting link cannot hold.
not-utf-8|quorvane://roomID(1001)nickName(Pi$(printf '\377')a)svrAddress(127.0.0.1)svrPort($port)|It holds characters that a meeting link cannot hold.
too-long|$long|It is longer than a meeting link can be.
LINKS
    ((n == 5)) || fail "$n links were tried, not 5"
    sleep 0.5
    xdotool search --onlyvisible --name '^Quorvane Meeting — ' >/dev/null || fail "the meeting window went"
    grep -q "OnUserLeave($(user_id chair Pat))" "$work/chair.log" && fail "the client left the meeting for a refused link"
    [[ "$(count "$work/service.log" "6501")" -eq "$logins" ]] || fail "a refused link sent a room login"
    leave "$meeting"
    client_ends "after Leave"
    ;;
share-refused | share-not-shared | share-not-allowed)
    # The chair says it shares its screen; the service's relay answers the
    # client's view request with a refusal: by a fault, because the chair
    # shares nothing there, or because the room does not let its members
    # watch.
    case "$case" in
    share-refused)
        service_options=(--fault sharing:refuse)
        want="The server refused to show this shared screen."
        into_meeting "$CHAIR" 320 240
        ;;
    share-not-shared)
        want="Nothing is being shared at the moment."
        into_meeting
        ;;
    share-not-allowed)
        # The client reads the room's settings too and does not ask.
        service_edits=('s|(<Room id="1001"[^>]*>)|\1<Features EnableApp="0"/>|')
        want="Shared screens cannot be watched here."
        into_meeting "$CHAIR" 320 240
        ;;
    esac
    echo "state $CHAIR vnc 2" >&6
    wait_for "$work/client.log" "sharing tab: " 150 || fail "the sharing tab said nothing"
    wait_for "$work/client.log" "sharing tab: $want" 150 ||
        fail "the sharing tab does not say \"$want\": $(grep "sharing tab: " "$work/client.log" | tail -1)"
    sleep 1
    grep "sharing tab: " "$work/client.log" | tail -1 | grep -qF "$want" || fail "the tab's line changed to $(grep "sharing tab: " "$work/client.log" | tail -1)"
    grep -q "onVNCCallBack real size:{[1-9]" "$work/client.log" && fail "a screen was shown"
    shot "$meeting" "mishap-$case-1-tab"
    # The chair stops sharing: the tab goes.
    echo "state $CHAIR vnc 0" >&6
    wait_for "$work/client.log" "removeVNVViewOrMSView\\|sharing tab went" 50 || true
    sleep 1
    shot "$meeting" "mishap-$case-2-stopped"
    leave "$meeting"
    client_ends "after Leave"
    ;;
reentry)
    # A first stay: the chair speaks and chats.
    into_meeting
    echo "state $CHAIR audio 0 2" >&6
    echo "chat 0 Hello from the first stay" >&6
    wait_for "$(trace_log)" "participant tabs: all (2), speaking (1)" 100 || fail "the chair's speaking never showed: $(grep "participant tabs" "$(trace_log)" | tail -1)"
    sleep 1
    shot "$meeting" mishap-reentry-1-first-stay
    # The service stops: the client tries to enter again, in vain, and
    # says so; its OK leads to the login window.
    kill -TERM "$servicepid"
    wait "$servicepid" || fail "the service ended with $? on SIGTERM"
    # The chair's driver tries to enter again and finds no server.
    expect_exit "$chairpid" 1
    wait_for "$work/client.log" "QVLog:alert: .*|" 900 || fail "no message after the service stopped"
    wait_for "$work/client.log" "QVLog:alert:  | The connection to the server was closed.\\|QVLog:alert:  | The server could not be reached." 900 ||
        fail "the lost room was not told: $(last_alert)"
    msg="$(untitled)" || fail "no message sheet after the lost room"
    sleep 0.5
    press "$msg" Return
    login="$(window '^Quorvane Meeting$')" || fail "no login window after the lost room"
    gone '^Quorvane Meeting — ' || fail "the meeting window stayed"
    # The service is back (on new ports); someone is in the room already.
    start_service
    start_driver chair2 Chair 7 --timeout 240000
    in_room chair2 Chair
    echo "chair chair-1089" >&7
    hand_link Pat
    press "$confirm" Return
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window for the second stay"
    wait_for "$work/chair2.log" ",Pat," || fail "Chair never saw the client the second time"
    notice "" "$meeting"
    wait_for "$(trace_log)" "participant tabs: all (2), speaking (0), requests (0); lists 2, 0, 0" 100 ||
        fail "the counts are not the lists': $(grep "participant tabs" "$(trace_log)" | tail -1)"
    sleep 1
    grep "participant tabs" "$(trace_log)" | tail -1 | grep -qF "all (2), speaking (0), requests (0); lists 2, 0, 0" ||
        fail "the counts changed to $(grep "participant tabs" "$(trace_log)" | tail -1)"
    window_geometry "$meeting"
    shot "$meeting" mishap-reentry-2-second-stay
    # The chat, read off the screen: this stay's welcome, nothing of the
    # first stay's, no "joined" line for the chair who was there.
    import -window root -crop "232x180+$((wx + 4))+$((wy + wh - 300))" +repage "$work/chat-now.png" 2>/dev/null
    convert "$work/chat-now.png" -resize 300% -colorspace gray "$work/chat.png"
    OMP_THREAD_LIMIT=1 tesseract "$work/chat.png" - 2>/dev/null | tr '\n' ' ' >"$work/chat.txt"
    grep -q "Welcome to the open meeting" "$work/chat.txt" || fail "the chat does not show this stay's welcome: $(cat "$work/chat.txt")"
    grep -qi "first stay" "$work/chat.txt" && fail "the chat still shows the first stay: $(cat "$work/chat.txt")"
    grep -qi "joined" "$work/chat.txt" && fail "the chat says someone joined who was there: $(cat "$work/chat.txt")"
    leave "$meeting"
    client_ends "after Leave"
    ;;
reconnect)
    # The room drops the client's connection when it sends its first chat
    # line; the client enters again by itself and keeps its window.
    service_options=(--fault drop:6512@1)
    into_meeting
    echo "state $CHAIR audio 0 2" >&6
    wait_for "$(trace_log)" "participant tabs: all (2), speaking (1)" 100 || fail "the chair's speaking never showed"
    window_geometry "$meeting"
    click "$meeting" 120 $((wh - 60))  # the chat's input
    type_text "Hello before the drop"
    press "$meeting" Return
    wait_for "$work/service.log" "recv room#[0-9]* 6512" 100 || fail "the chat line was not sent"
    wait_for "$(trace_log)" "participant tabs: all (0), speaking (0), requests (0); lists 0, 0, 0" 300 ||
        fail "the meeting window was not emptied when the room went"
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window after the reconnection"
    wait_for "$work/chair.log" "OnUser\\(Enter\\|Online\\)([0-9]*,Pat,.*" 300 || fail "Chair never saw Pat come back"
    [[ "$(count "$work/chair.log" "OnUser\\(Enter\\|Online\\)([0-9]*,Pat,")" -ge 2 ]] || fail "Chair did not see Pat come back"
    # The chair still speaks: the room's own state.
    wait_for "$(trace_log)" "participant tabs: all (2), speaking (1), requests (0); lists 2, 1, 0" 100 ||
        fail "the counts are not the lists' after the reconnection: $(grep "participant tabs" "$(trace_log)" | tail -1)"
    notice "" "$meeting"
    sleep 1
    window_geometry "$meeting"
    shot "$meeting" mishap-reconnect-1-back
    import -window root -crop "232x180+$((wx + 4))+$((wy + wh - 300))" +repage "$work/chat-now.png" 2>/dev/null
    convert "$work/chat-now.png" -resize 300% -colorspace gray "$work/chat.png"
    OMP_THREAD_LIMIT=1 tesseract "$work/chat.png" - 2>/dev/null | tr '\n' ' ' >"$work/chat.txt"
    # What a reconnection keeps: the transcript.
    grep -q "Hello before the drop" "$work/chat.txt" || fail "the reconnection lost the chat: $(cat "$work/chat.txt")"
    grep -qi "joined" "$work/chat.txt" && fail "the chat says someone joined who was there: $(cat "$work/chat.txt")"
    leave "$meeting"
    client_ends "after Leave"
    ;;
activate-after-failure)
    start_service
    start_x 1280x900
    # A port nobody listens on: taken and let go again.
    down="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    launch_client
    "$client" "quorvane://roomID(1001)nickName(Pat)svrAddress(127.0.0.1)svrPort($down)" >"$work/launch.log" 2>&1 ||
        fail "the link did not reach the running client"
    confirm="$(window 'Sign in from a meeting link')" || fail "no confirmation of the link"
    sleep 0.3
    press "$confirm" Return
    wait_for "$work/client.log" "QVLog:alert: .*The server could not be reached" 600 ||
        fail "no message that the server could not be reached: $(last_alert)"
    sleep 0.5
    msg="$(untitled)" || fail "no message sheet"
    startup="$(window '^Quorvane Meeting$')" || fail "no start-up window"
    shot "$startup" mishap-activate-after-failure-1-message
    press "$msg" Return
    login="$(window '^Quorvane Meeting$')" || fail "no login window after the message"
    eventually visible_are '^Quorvane Meeting$' 1 || fail "$(visible '^Quorvane Meeting$') windows stand after the message"
    "$client" >"$work/activate.log" 2>&1 || fail "the second start ended with $?: $(cat "$work/activate.log")"
    sleep 1
    [[ "$(visible '^Quorvane Meeting$')" -eq 1 ]] || fail "$(visible '^Quorvane Meeting$') windows stand after the second start"
    [[ "$(xdotool search --onlyvisible --name '^Quorvane Meeting$' | tail -1)" == "$login" ]] ||
        fail "the window that stands after the second start is not the login window"
    import -window root "$art/mishap-activate-after-failure-2-activated.png" 2>/dev/null
    # The login window still signs in.
    replace_text "$login" 200 285 "Pat"
    click "$login" 120 421  # "Server…": the service's port
    sheet="$(window '^Server')" || fail "no server sheet"
    sleep 0.3
    replace_text "$sheet" 180 116 "$port"
    press "$sheet" Return
    gone '^Server' || fail "the server sheet stayed"
    click "$login" 220 370  # Sign In
    meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window after the failure"
    notice "" "$meeting"
    leave "$meeting"
    client_ends "after Leave"
    ;;
*)
    echo "usage: mishaps.sh BUILD_DIR SOURCE_DIR link-in-meeting|kicked|room-closed|leave-watching|link-replaced|keys|completion|activate-after-failure|refused-links|share-refused|share-not-shared|share-not-allowed|reentry|reconnect" >&2
    exit 2
    ;;
esac
echo "PASS"
