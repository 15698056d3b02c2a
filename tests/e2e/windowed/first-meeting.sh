#!/usr/bin/env bash
# A new user's first meeting, as the README's main command opens it:
# scripts/run (told only to use free ports, the built tree and a folder of
# the test's own) on a real X server (Xvfb with openbox), driven through the
# client's windows with xdotool.
#   1. scripts/run names its run's folder once; the client's login window
#      comes filled for room 1001 (by the meeting link scripts/run starts
#      it with);
#   2. within 10 s of Sign In the meeting window shows two video tiles whose
#      pictures keep changing (Carol's and Dave's moving cameras), Carol's
#      greeting in the chat and a "Shared Screen" tab with Dave's screen (the
#      service's test sharer);
#   3. leaving the meeting (Quit, then Leave) ends the client, the stand-ins
#      (each left the room: "finished (0)") and the service (SIGTERM), and
#      scripts/run with status 0;
#   4. scripts/run --alone: the client alone in room 1001; Ctrl+C (SIGINT to
#      the run's process group, as the terminal sends it) ends it all;
#   5. Ctrl+C at the login window of a meeting: the stand-ins leave the room,
#      then the service ends.
# Screenshots: firstmeeting-*.png in the artefacts folder.
# Usage: first-meeting.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
begin_run firstmeeting firstmeeting-failure "$@"
isolate_user
start_x 1400x960
note() { echo "$*" | tee -a "$art/firstmeeting.txt"; }
: >"$art/firstmeeting.txt"

# scripts/run as a job of its own process group (job control on while it
# starts): the test can interrupt the whole group as a terminal's Ctrl+C
# does, and the job does not start with SIGINT ignored, as a plain
# background command of a script would.
run_pid=""
start_run() {  # folder [--alone]
    local dir="$1"
    shift
    set -m
    QV_RUN_NO_BUILD=1 QV_RUN_PORTS=free QV_RUN_DIR="$dir" QV_RUN_NICK=Pat QV_BUILD_DIR="$build" \
        "$src/scripts/run" "$@" >"$dir.out" 2>&1 </dev/null &
    run_pid=$!
    set +m
    pids+=("$run_pid")
}
# Waits at most 20 s for scripts/run to end; sets run_status.
run_ended() {
    ended_within "$run_pid" 200 || fail "scripts/run did not end: $(cat "$1.out")"
    wait "$run_pid"
    run_status=$?
}
# No process of the run is left: each pid the run wrote and the service.
# Such a number may belong to another program by now (a busy machine soon
# hands numbers out again): only a process that has the run's folder in
# its environment, as scripts/run's programs have, is one of the run's.
nothing_left() {  # folder
    local f p
    for f in "$1"/*.pid; do
        [[ -e "$f" ]] || continue
        p="$(cat "$f")"
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "QV_RUN_DIR=$1" &&
            fail "$(basename "$f" .pid) still runs after scripts/run ended"
    done
    grep -q "stopping on SIGTERM" "$1/service.log" || fail "the service was not ended by SIGTERM: $(tail -3 "$1/service.log")"
}

# ---- 1. the meeting's login
run1="$work/run1"
start_run "$run1"
login="$(window '^Quorvane Meeting$')" || fail "no login window: $(cat "$run1.out")"
sleep 0.5
shot "$login" firstmeeting-1-login
[[ "$(grep -c "the logs of this run are in $run1" "$run1.out")" == 1 ]] || fail "the run's folder was not named once: $(cat "$run1.out")"
grep -q "driver: greeted" "$run1/carol.log" && fail "Carol greeted before anyone came"

# ---- 2. Sign In: within 10 s, two moving tiles, the greeting, the shared screen
# Sign In: the login window's button.
SIGN_IN_X=220 SIGN_IN_Y=370
t0=$(now_ms)
click "$login" "$SIGN_IN_X" "$SIGN_IN_Y"
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
window_geometry "$meeting"
# The tiles' places in the window, from the client's last layout lines (in
# its log file: the terminal keeps to the system log's lines).
tiles() {
    grep "video area: tile [0-9]* at" "$(trace_log)" 2>/dev/null | tail -4 |
        sed -E 's/.*tile ([0-9]+) at ([0-9]+),([0-9]+) ([0-9]+)x([0-9]+).*/\1 \4x\5+\2+\3/'
}
# What the screen showed within 10 s of Sign In is what counts, not how long
# the test takes to judge it: a capturer keeps the window's screenshots as
# fast as the machine gives them, each named by its time since Sign In, and
# marks when the shared screen came; they are judged as they come, and a
# loaded machine's slow comparing and reading no longer eats the 10 s.
mkdir -p "$work/shots"
(
    while (($(now_ms) - t0 < 10000)) && [[ ! -e "$work/shots/enough" ]]; do
        at=$(($(now_ms) - t0))
        [[ -e "$work/shots/shared" ]] || ! grep -q "onVNCCallBack real size:{640, 480}" "$run1/client.log" ||
            touch "$work/shots/shared"
        import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/shots/tmp.png" 2>/dev/null &&
            mv "$work/shots/tmp.png" "$work/shots/$(printf %05d "$at").png"
        sleep 0.1
    done
    touch "$work/shots/done"
) &
capturer=$!
# A tile moves when its picture changed between two screenshots and again
# between the next two (a picture that merely came once is not moving).
declare -A changes=()
moving=0 shared=0 greeted=0 shots=0 at=0
while :; do
    next="$(ls "$work/shots" | grep -E '^[0-9]+\.png$' | sort | head -1)"
    if [[ -z "$next" ]]; then
        [[ -e "$work/shots/done" ]] && break
        sleep 0.05
        continue
    fi
    mv "$work/shots/$next" "$work/now.png"
    at=$((10#${next%.png}))
    [[ -e "$work/shots/shared" ]] && shared=1
    if ((!greeted)) && grep -q "driver: greeted" "$run1/carol.log"; then
        # The chat's lines, read off the screen (tesseract, on the chat's
        # text view above its target menu, enlarged).
        convert "$work/now.png" -crop "232x180+4+$((wh - 300))" +repage -resize 300% -colorspace gray "$work/chat.png"
        # One thread: its OpenMP threads spin, which on a loaded machine
        # takes it minutes.
        OMP_THREAD_LIMIT=1 tesseract "$work/chat.png" - 2>/dev/null | tr '\n' ' ' >"$work/chat.txt"
        grep -q "Carol to Everyone *: Hello Pat, welcome to the open meeting" "$work/chat.txt" && greeted=1
    fi
    shots=$((shots + 1))
    moving=0
    while read -r t geometry; do
        convert "$work/now.png" -crop "$geometry" +repage "$work/tile$t.now.png" 2>/dev/null || continue
        if [[ -e "$work/tile$t.png" ]]; then
            d="$(compare -metric AE -fuzz 6% "$work/tile$t.png" "$work/tile$t.now.png" null: 2>&1 | cut -d' ' -f1)"
            if [[ "$d" =~ ^[0-9]+$ ]] && ((d > 40)); then
                changes[$t]=$((${changes[$t]:-0} + 1))
            else
                changes[$t]=0
            fi
        fi
        mv "$work/tile$t.now.png" "$work/tile$t.png"
        ((${changes[$t]:-0} >= 2)) && moving=$((moving + 1))
    done < <(tiles)
    ((moving >= 2 && shared && greeted)) && break
done
touch "$work/shots/enough"
wait "$capturer"
shot "$meeting" firstmeeting-2-meeting
note "2. after Sign In: $at ms ($shots screenshots): $moving moving tiles, shared screen $shared, greeting $greeted"
((shots > 0)) || fail "no screenshot within 10 s of Sign In"
((moving >= 2)) || fail "fewer than two tiles moved within 10 s of Sign In ($moving)"
((shared)) || fail "no shared screen within 10 s of Sign In"
((greeted)) || fail "Carol's greeting is not in the chat within 10 s of Sign In (read: $(cat "$work/chat.txt" 2>/dev/null))"

# ---- 3. leaving the meeting ends everything
leave "$meeting" firstmeeting-3-quit-sheet
run_ended "$run1"
((run_status == 0)) || fail "scripts/run ended with $run_status: $(cat "$run1.out")"
nothing_left "$run1"
for who in carol dave; do
    grep -q "driver: finished (0)" "$run1/$who.log" || fail "$who did not leave as asked: $(tail -3 "$run1/$who.log")"
done
note "2. the chat read: $(cat "$work/chat.txt")"
note "3. leaving the meeting ended the client, both stand-ins and the service; scripts/run said: $(tr '\n' '|' <"$run1.out")"

# ---- 4. --alone: the empty room; Ctrl+C ends it
run2="$work/run2"
start_run "$run2" --alone
login="$(window '^Quorvane Meeting$')" || fail "no login window (--alone): $(cat "$run2.out")"
sleep 0.5
click "$login" "$SIGN_IN_X" "$SIGN_IN_Y"
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window (--alone)"
sleep 2
shot "$meeting" firstmeeting-4-alone
[[ -e "$run2/carol.log" || -e "$run2/dave.log" ]] && fail "--alone started stand-ins"
kill -INT -- "-$run_pid"
expect_exit "$run_pid" 130
run_ended "$run2"
((run_status == 130)) || fail "scripts/run ended with $run_status after Ctrl+C: $(cat "$run2.out")"
nothing_left "$run2"
note "4. --alone: the client alone in room 1001; Ctrl+C ended it and the service"

# ---- 5. Ctrl+C while the stand-ins are in the room, before signing in:
# they leave before the service ends.
run3="$work/run3"
start_run "$run3"
window '^Quorvane Meeting$' >/dev/null || fail "no login window (third run): $(cat "$run3.out")"
kill -INT -- "-$run_pid"
expect_exit "$run_pid" 130
run_ended "$run3"
((run_status == 130)) || fail "scripts/run ended with $run_status after Ctrl+C: $(cat "$run3.out")"
nothing_left "$run3"
for who in carol dave; do
    grep -q "driver: finished (0)" "$run3/$who.log" || fail "$who did not leave after Ctrl+C: $(tail -3 "$run3/$who.log")"
done
note "5. Ctrl+C with the stand-ins in the room: both left, then the service ended"
echo "PASS"
