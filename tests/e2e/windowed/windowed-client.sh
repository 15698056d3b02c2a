#!/usr/bin/env bash
# The windowed client on a real X server (Xvfb with openbox), driven through
# its own windows with xdotool, against qv-localservice on free loopback
# ports, with a windowless driver already in room 1001:
#   1. the desktop entry is installed in an isolated XDG home; xdg-open of a
#      meeting URL reaches the running client, which fills its login window
#      and asks before signing in; confirmed, it enters room 1001 by number;
#   2. dex runs an autostart entry of Kindler, which brings the running
#      client forward (no second client starts);
#   3. the client leaves through its quit sheet (the Quit shortcut, then
#      the sheet's Leave) and ends;
#   4. a new client signs in by account through the login window (server
#      sheet, name, password), lists the rooms, enters room 1001 with Enter,
#      sees the driver there, and leaves;
#   5. a third client, ended by SIGTERM at its login window, ends with 0.
# No client leaves its instance socket behind.
# Every window is kept as a PNG in the artefacts folder. The run also
# measures (shell-timings.txt; windows are looked for every 20 ms, so the
# figures hold that much of waiting): launch to the login window, and a
# room-number sign-in (the link's, confirmed) to the meeting window.
# Usage: windowed-client.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
begin_run windowed shell-failure "$@"
# Clicks settle for 0.2 s here: the timings in shell-timings.txt hold them.
click_settle=0.2
isolate_user
start_service
start_x 1280x900

# ---- the windowless driver, staying in room 1001
start_driver driver Driver 6 --timeout 120000
in_room driver Driver

# ---- 1. the desktop entry, xdg-open of a meeting URL
"$src/scripts/install-desktop-entry" "$build" >"$work/install.log" 2>&1 || fail "install-desktop-entry failed"
entry="$XDG_DATA_HOME/applications/org.quorvane.client.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
[[ "$(xdg-mime query default x-scheme-handler/quorvane)" == "org.quorvane.client.desktop" ]] ||
    fail "quorvane: URLs are not handled by the entry"

t0=$(now_ms)
"$client" >"$work/client1.log" 2>&1 &
client1=$!
pids+=($client1)
login="$(window '^Quorvane Meeting$')" || fail "no login window"
t1=$(now_ms)
echo "launch to login window: $((t1 - t0)) ms" | tee "$art/shell-timings.txt"
sleep 0.5
shot "$login" shell-login-window
xdg-open "quorvane://roomID(1001)nickName(Link%20Guest)svrAddress(127.0.0.1)svrPort($port)" \
    >"$work/xdg-open.log" 2>&1 || fail "xdg-open failed"
confirm="$(window 'Sign in from a meeting link')" || fail "the link did not reach the running client"
sleep 0.3
shot "$login" shell-login-filled-by-link
shot "$confirm" shell-link-confirmation
t2=$(now_ms)
xdotool key --window "$confirm" Return; xdotool keyup Return
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window after the link"
t3=$(now_ms)
echo "confirmed link (room number) to meeting window: $((t3 - t2)) ms" | tee -a "$art/shell-timings.txt"
wait_for "$work/driver.log" "Link Guest" || fail "the driver never saw the link's guest"
notice shell-meeting-notice "$meeting"
shot "$meeting" shell-meeting-window-link

# ---- 2. Kindler at login brings the client forward
mkdir -p "$XDG_CONFIG_HOME/autostart"
auto="$XDG_CONFIG_HOME/autostart/org.quorvane.kindler.desktop"
printf '[Desktop Entry]\nType=Application\nName=Quorvane\nExec="%s"\nNoDisplay=true\n' "$kindler" >"$auto"
desktop-file-validate "$auto" || fail "desktop-file-validate: $auto"
dex --autostart --wait --search-paths "$XDG_CONFIG_HOME/autostart" >"$work/dex.log" 2>&1
# dex may return before the launcher it started has written its line (a
# slow start, a sanitizer build): give it time.
for _ in $(seq 100); do grep -q "came forward" "$work/dex.log" && break; sleep 0.1; done
grep -q "came forward" "$work/dex.log" || fail "Kindler did not bring the client forward: $(cat "$work/dex.log")"
[[ -z "$(xdotool search --onlyvisible --name '^Quorvane Meeting$' 2>/dev/null)" ]] ||
    fail "a second client came up"

# ---- 3. leaving through the quit sheet ends the client
leave "$meeting" shell-meeting-quit-sheet
ended_within "$client1" 100 || fail "the client did not end after Leave"
wait "$client1"; status=$?
[[ $status -eq 0 ]] || fail "the client ended with $status"
compgen -G "$XDG_RUNTIME_DIR/*.instance" >/dev/null && fail "the client left its instance socket behind"
grep -q "recv room#[0-9]* 6505" "$work/service.log" || fail "the service saw no room logout"

# ---- 4. a launch with a link on the command line, then the account login
# through the windows. The link's password is off the command line at once;
# the link fills the login window, and the user signs in.
t0=$(now_ms)
"$client" "quorvane://userType(1)userName(alice)userPwd(alice-1089)svrAddress(127.0.0.1)svrPort($port)" \
    >"$work/client2.log" 2>&1 &
client2=$!
pids+=($client2)
login="$(window '^Quorvane Meeting$')" || fail "no login window (second client)"
t1=$(now_ms)
echo "launch to login window (second launch, with a link): $((t1 - t0)) ms" | tee -a "$art/shell-timings.txt"
tr '\0' ' ' </proc/$client2/cmdline | grep -q "alice-1089" && fail "the link's password is readable in the command line"
sleep 0.5
shot "$login" shell-login-filled-by-launch
# A link that started the client fills the window and waits for Sign In.
[[ -z "$(xdotool search --onlyvisible --name 'Sign in from a meeting link' 2>/dev/null)" ]] ||
    fail "the launch's link asked with a sheet"
# The second client's own log file is the newest.
log2="$(ls -t "$HOME"/Documents/log/*/QVDeskTop-*.log 2>/dev/null | head -1)"
wait_for "$log2" "the window takes a meeting link's parameters" || fail "the launch's link did not arrive"
click "$login" 120 170                 # the switch's "Account"
click "$login" 120 421                 # "Server…": the link's server and port were kept
sheet="$(window '^Server')" || fail "no server sheet"
sleep 0.3
shot "$sheet" shell-server-sheet
click "$sheet" 300 163                 # Save
gone '^Server' || fail "the server sheet stayed"
replace_text "$login" 200 231 "alice"
replace_text "$login" 200 285 "alice-1089"
shot "$login" shell-login-account
t2=$(now_ms)
click "$login" 220 370                 # Sign In
rooms="$(window '^Choose a Room$')" || fail "no room list"
t3=$(now_ms)
sleep 0.5
shot "$rooms" shell-room-list
t4=$(now_ms)
click "$rooms" 410 385                  # Enter: the first, most populated room
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window after the room list"
t5=$(now_ms)
echo "Sign In to room list: $((t3 - t2)) ms; Enter to meeting window: $((t5 - t4)) ms; together $((t3 - t2 + t5 - t4)) ms" |
    tee -a "$art/shell-timings.txt"
sleep 0.5
notice shell-meeting-notice-account "$meeting"
shot "$meeting" shell-meeting-window
wait_for "$work/driver.log" "alice\|Alice" || fail "the driver never saw alice"
leave "$meeting"
ended_within "$client2" 100 || fail "the second client did not end after Leave"
wait "$client2" || fail "the second client ended with $?"
compgen -G "$XDG_RUNTIME_DIR/*.instance" >/dev/null && fail "the second client left its instance socket behind"

# ---- 5. ended by SIGTERM at its login window (as a session's end does), the
# client quits as from its menu and takes its instance socket with it.
"$client" >"$work/client3.log" 2>&1 &
client3=$!
pids+=($client3)
window '^Quorvane Meeting$' >/dev/null || fail "no login window (third client)"
compgen -G "$XDG_RUNTIME_DIR/*.instance" >/dev/null || fail "the third client has no instance socket"
kill -TERM "$client3"
for _ in $(seq 100); do kill -0 "$client3" 2>/dev/null || break; sleep 0.1; done
kill -0 "$client3" 2>/dev/null && fail "the client did not end on SIGTERM"
wait "$client3" || fail "the client ended on SIGTERM with $?"
compgen -G "$XDG_RUNTIME_DIR/*.instance" >/dev/null && fail "the client left its instance socket behind after SIGTERM"
echo "PASS"
