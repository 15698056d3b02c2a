# Set-up and helpers shared by the windowed end-to-end runs (sourced, not
# run): an isolated user, qv-localservice on free loopback ports, an X server
# with a window manager, windowless drivers in room 1001, and the waits,
# clicks and screenshots the runs drive the client's windows with.
#
#   source "$(dirname "$0")/common.sh"
#   begin_run NAME FAILURE_SHOT BUILD_DIR SOURCE_DIR
#   isolate_user
#   start_service
#   start_x 1400x960
#   start_driver cora Cora 6 --timeout 240000; in_room cora Cora
#
# begin_run sets build, src, the programs' paths (client, kindler, driver,
# stampread, service), art (the artefacts folder), work (removed at the end
# unless KEEP_WORK or QV_KEEP_WORK is set) and pids; start_service sets port
# and servicepid, start_x DISPLAY. click_settle is how long a click waits for
# the client (0.3 s; a run may set less).
#
# Every program of ours a run starts goes into pids (a run that starts one
# itself adds it: pids+=($!)). At the end each is ended as a user ends it:
# clients get SIGTERM (they quit as from the menu), drivers see the end of
# their script (they leave the room), the service gets SIGTERM last. Each
# must then end with 0 (or what expect_exit set) and no sanitizer may have
# written a report: the sanitizers write to per-process files in
# $work/sanitizer, which end_run reads. Either fails a run that passed.
# shellcheck shell=bash disable=SC2034

begin_run() {  # name failure-shot build-dir source-dir
    build="$3"
    src="$4"
    client="$build/Quorvane.app/Contents/MacOS/Quorvane"
    kindler="$build/Quorvane.app/Contents/Library/LoginItems/Kindler.app/Contents/MacOS/Kindler"
    driver="$build/Quorvane.app/Contents/MacOS/qv-driver"
    stampread="$build/tools/stampread/qv-stampread"
    service="$build/qv-localservice"
    art="${QV_ARTIFACT_DIR:-$build/artifacts}"
    mkdir -p "$art"
    work="$(mktemp -d "/tmp/qv-$1.XXXXXX")"
    failure_shot="$2"
    click_settle=0.3
    pids=()
    xpids=()
    service_edits=()
    service_options=()
    servicepid=""
    xserver=""
    declare -gA endfd=() expected=()
    # A report goes to $work/sanitizer/KIND.PID, whichever program of the
    # run made it; the options a caller set stay.
    mkdir -p "$work/sanitizer"
    local kind var
    for kind in asan tsan ubsan; do
        var="${kind^^}_OPTIONS"
        export "$var=${!var:+${!var}:}log_path=$work/sanitizer/$kind"
    done
    trap end_run EXIT
}
# The status a program of the run is to end with, when not 0 (a driver the
# chair removed, say).
expect_exit() {  # pid status
    expected[$1]="$2"
}
# True while a program the run started still runs. bash reaps a child the
# moment it ends, and on a busy machine its number soon belongs to another
# program, perhaps another run's: the run signals only its own children.
running() {  # pid
    [[ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" == "$$" ]]
}
# Sends a signal to a program of the run, if it still runs.
signal() {  # signal pid
    running "$2" && kill "-$1" "$2" 2>/dev/null
}
# Waits at most $2 tenths of a second for a process to end.
ended_within() {  # pid tenths
    local _
    for _ in $(seq "$2"); do running "$1" || return 0; sleep 0.1; done
    ! running "$1"
}
# Reaps one of the run's programs once it has ended (or kills it when it
# does not within the time), and names what went wrong in problems.
reap() {  # pid tenths what
    local st
    if ! ended_within "$1" "$2"; then
        problems+=("$3 (pid $1) did not end")
        signal KILL "$1"
    fi
    wait "$1" 2>/dev/null
    st=$?
    # 127: the run waited for it itself and judged its status.
    ((st == 127)) && return 0
    ((st == ${expected[$1]:-0})) || problems+=("$3 (pid $1) ended with status $st")
}
end_run() {
    local rc=$? p fd f tenths=300
    problems=()
    declare -gA names=()
    for p in "${pids[@]}"; do names[$p]="$(cat "/proc/$p/comm" 2>/dev/null || echo "a program of the run")"; done
    # A run that failed is torn down quickly; its statuses are still told.
    ((rc == 0)) || tenths=50
    # The clients and the other programs first, then the drivers, whose
    # script ends (they leave the room), then the service.
    for p in "${pids[@]}"; do
        [[ -n "${endfd[$p]:-}" || "$p" == "$servicepid" ]] && continue
        signal TERM "$p"
    done
    for p in "${pids[@]}"; do
        [[ -n "${endfd[$p]:-}" || "$p" == "$servicepid" ]] && continue
        reap "$p" "$tenths" "${names[$p]}"
    done
    for p in "${pids[@]}"; do
        fd="${endfd[$p]:-}"
        [[ -n "$fd" ]] && eval "exec $fd>&-"
    done
    for p in "${pids[@]}"; do
        [[ -n "${endfd[$p]:-}" ]] && reap "$p" "$tenths" "${names[$p]}"
    done
    if [[ -n "$servicepid" ]]; then
        signal TERM "$servicepid"
        reap "$servicepid" "$tenths" "the service"
    fi
    # A display lost mid-run shows here by how its server had ended.
    if [[ -n "${xserver:-}" ]] && ! running "$xserver"; then
        wait "$xserver" 2>/dev/null
        echo "the run's Xvfb (pid $xserver, :${display:-?}) had ended before the teardown, status $?" >&2
    fi
    for p in "${xpids[@]}"; do signal TERM "$p"; done
    for p in "${xpids[@]}"; do ended_within "$p" 20 || signal KILL "$p"; done
    for f in "$work"/sanitizer/*; do
        [[ -s "$f" ]] || continue
        problems+=("a sanitizer report in ${f##*/}")
        echo "--- ${f##*/}" >&2
        head -60 "$f" >&2
        cp "$f" "$art/sanitizer-${failure_shot}-${f##*/}.txt"
    done
    for p in "${problems[@]}"; do echo "FAIL: $p" >&2; done
    if [[ -n "${KEEP_WORK:-}${QV_KEEP_WORK:-}" ]]; then
        echo "work kept in $work" >&2
    else
        rm -rf "$work"
    fi
    ((rc != 0)) && exit "$rc"
    ((${#problems[@]} == 0)) || exit 1
}
# Ends the run: the screen and the tails of every log go with the message.
fail() {
    echo "FAIL: $*" >&2
    [[ -n "${DISPLAY:-}" ]] && import -window root "$art/$failure_shot.png" 2>/dev/null
    for f in "$work"/*.log; do echo "--- $f" >&2; tail -30 "$f" >&2; done
    exit 1
}
now_ms() { date +%s%3N; }

# A home, configuration and runtime folder of the run's own, and the bundle
# found from the program's place, not from the caller's environment.
isolate_user() {
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$work/run"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset QV_BUNDLE_RESOURCES QV_BUNDLE_CONTENTS
    export QT_QPA_PLATFORM=xcb
}

# The service with the sources' configuration on free loopback ports; with
# a user and a size, the service's test sharer stands in for that user's
# screen. A run may set service_edits (more sed expressions for the
# configuration) and service_options (more of the service's options, such
# as --fault RULE). Sets port (the login port); the others are in
# $work/ports.
start_service() {  # [sharer-user width height]
    local sharer=()
    if (($# == 3)); then
        sharer=(-e "s|<Sharing ([^>]*)sharerUserId=\"[0-9]*\" sharer=\"[^\"]*\"|<Sharing \1sharerUserId=\"$1\" sharer=\"width=$2 height=$3 format=rgb888 encoding=ZRLE fps=10\"|")
    fi
    sed -E -e 's|<Network [^>]*/>|<Network host="127.0.0.1" loginPort="0" roomPort="0" groupPorts="0 0" filePort="0"/>|' \
        "${sharer[@]}" "${service_edits[@]/#/-e}" "$src/localservice/localservice.xml" >"$work/localservice.xml"
    if (($# == 3)); then
        grep -q "sharerUserId=\"$1\"" "$work/localservice.xml" || fail "the service's sharing settings were not found"
    fi
    # A service started again writes its new ports afresh.
    rm -f "$work/ports"
    "$service" --config "$work/localservice.xml" --quiet --ports-file "$work/ports" --log-dir "$work" \
        --log "$work/service.log" "${service_options[@]}" >"$work/service.out.log" 2>&1 &
    servicepid=$!
    pids+=("$servicepid")
    for _ in $(seq 100); do [[ -s "$work/ports" ]] && break; sleep 0.1; done
    port="$(sed -n 's/^login=//p' "$work/ports")"
    [[ -n "$port" ]] || fail "the service named no login port"
}

# True when the server with this pid listens on display n's socket (the
# abstract one, which clients try first) and answers there with the screen
# size it was given. With -displayfd Xvfb writes no lock file, so nothing
# else vouches that the number it told is its own.
owns_display() {  # pid n WxH
    local inode
    inode="$(awk -v s="@/tmp/.X11-unix/X$2" '$8 == s && $6 == "01" { print $7; exit }' /proc/net/unix)"
    [[ -n "$inode" ]] || return 1
    # Whole outputs, not pipes into grep -q: under pipefail a writer cut
    # off early would fail the check.
    [[ -n "$(find "/proc/$1/fd" -maxdepth 1 -lname "socket:\[$inode\]" 2>/dev/null)" ]] || return 1
    [[ "$(DISPLAY=":$2" xdpyinfo 2>/dev/null)" =~ dimensions:\ +$3\ pixels ]]
}

# Xvfb on a free display, with openbox. Servers starting side by side can
# race for one display number; the loser gives up at once, so it is started
# again after a short random pause, as is one whose display turns out not to
# be its own. Without -noreset the server resets when its last client leaves
# and drops any client connecting at that moment.
start_x() {  # screen size WxH
    local xvfb="" attempt line part rc
    display=""
    for attempt in 1 2 3 4 5; do
        exec 5<> <(:)
        Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        # A loaded machine can take a while to bring an X server up. bash
        # reads the pipe a byte at a time and a read that times out keeps
        # what it got, so the pieces are put together: ":15" was once taken
        # for ":5", another run's display.
        line=""
        for _ in $(seq 300); do
            read -r -t 0.1 part <&5
            rc=$?
            line+="$part"
            ((rc == 0)) && { [[ "$line" =~ ^[0-9]+$ ]] && display="$line"; break; }
            running "$xvfb" || break
        done
        exec 5<&-
        if [[ -n "$display" ]]; then
            owns_display "$xvfb" "$display" "$1" && break
            echo "display :$display is not this run's Xvfb (pid $xvfb); starting another" >&2
            display=""
        fi
        signal TERM "$xvfb"
        ended_within "$xvfb" 50 || signal KILL "$xvfb"
        sleep "0.$((RANDOM % 9 + 1))"
    done
    xpids+=("$xvfb")
    [[ -n "$display" ]] && xserver="$xvfb"
    [[ -n "$display" ]] || fail "Xvfb did not start on a display of its own within 30 s ($attempt tries): $(cat "$work/xvfb.log")"
    export DISPLAY=":$display"
    openbox >"$work/openbox.log" 2>&1 &
    xpids+=($!)
    # Windows mapped before the window manager runs are not placed by it.
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        running "${xpids[-1]}" || break
        sleep 0.1
    done
    fail "openbox did not come up on $DISPLAY: $(cat "$work/openbox.log")"
}

# A windowless driver in room 1001, reading its script from file
# descriptor fd (through $work/NAME.in) and writing $work/NAME.log.
start_driver() {  # name nick fd [driver options]
    local name="$1" nick="$2" fd="$3"
    shift 3
    mkfifo "$work/$name.in"
    "$driver" --server 127.0.0.1 --port "$port" --room-number 1001 --nick "$nick" --script "$@" \
        <"$work/$name.in" >"$work/$name.log" 2>&1 &
    pids+=($!)
    endfd[$!]="$fd"
    # The writing end opens the fifo, which lets the driver start.
    eval "exec $fd>\"\$work/$name.in\""
}
in_room() {  # name nick [tries of 0.1 s]
    wait_for "$work/$1.log" "driver: in room 1001" "${3:-200}" || fail "$2 did not enter room 1001"
}
# A user's id as driver NAME saw it enter.
user_id() {  # name nick
    sed -n "s/.*OnUser\(Enter\|Online\)(\([0-9]*\),$2,.*/\2/p" "$work/$1.log" | tail -1
}
wait_for() {  # file pattern [tries of 0.1 s, 30 s if none]
    for _ in $(seq "${3:-300}"); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
# Waits until the file holds more lines with the pattern than `n`.
wait_more() {  # file pattern n [tries of 0.1 s, 30 s if none]
    for _ in $(seq "${4:-300}"); do [[ "$(grep -c -- "$2" "$1" 2>/dev/null)" -gt "$3" ]] && return 0; sleep 0.1; done
    return 1
}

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
# Waits at most 20 s for no visible window to match.
gone() {
    for _ in $(seq 200); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# Sets wx, wy (the window's place on the screen), ww and wh (its size).
window_geometry() {
    local info
    info="$(xwininfo -id "$1")"
    wx="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    wy="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    ww="$(sed -n 's/.*Width: *//p' <<<"$info")"
    wh="$(sed -n 's/.*Height: *//p' <<<"$info")"
}
size_of() {
    local info
    info="$(xwininfo -id "$1")"
    echo "$(sed -n 's/.*Width: *//p' <<<"$info")x$(sed -n 's/.*Height: *//p' <<<"$info")"
}
# A window as the screen shows it (with the sheets over it): the screen's
# picture cut to the window's place, kept as $art/NAME.png.
shot() {  # window name
    local info x y w h
    info="$(xwininfo -id "$1")"
    x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
    w="$(sed -n 's/.*Width: *//p' <<<"$info")"
    h="$(sed -n 's/.*Height: *//p' <<<"$info")"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$art/$2.png" 2>/dev/null ||
        fail "no screenshot of $2"
}
# A click at a place in a window, then click_settle seconds for the client.
click() {  # window x y [button]
    xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
    sleep "$click_settle"
}
type_text() { xdotool type --delay 5 "$1"; sleep 0.2; }
# Clicks into a field, empties it and types the text.
replace_text() {  # window x y text
    click "$1" "$2" "$3"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 5 "$4"
}

# Dismisses the meeting window's notice (a room without a media or file
# server) if one comes within 3 s, and fails if it stays. With a name, the
# screen is kept first: the given window, or the notice itself. Returns 1
# when no notice came.
notice() {  # [name [window]]
    local warn="" w h
    for _ in $(seq 30); do
        warn="$(xdotool search --onlyvisible --name 'Quorvane notice' 2>/dev/null | tail -1)"
        [[ -n "$warn" ]] && break
        sleep 0.1
    done
    [[ -z "$warn" ]] && return 1
    sleep 0.3
    [[ -n "${1:-}" ]] && shot "${2:-$warn}" "$1"
    # OK is the alert's only button, at its lower right.
    read -r w h < <(size_of "$warn" | tr x ' ')
    click "$warn" $((w - 60)) $((h - 28))
    gone 'Quorvane notice' || fail "the notice stayed"
}
# Leaves the meeting through the quit sheet: the Quit shortcut brings it,
# its Leave button (the default, on the right) confirms. With a name, the
# window with the sheet is kept first.
leave() {  # window [name]
    click "$1" 500 400
    xdotool key --clearmodifiers ctrl+q
    local sheet
    sheet="$(window '^Leave$')" || fail "no quit sheet"
    sleep 0.3
    [[ -n "${2:-}" ]] && shot "$1" "$2"
    click "$sheet" 313 89
}

# Starts the client with no arguments (its log $work/client.log) and waits
# for its login window. Sets clientpid and login.
launch_client() {
    "$client" >"$work/client.log" 2>&1 &
    clientpid=$!
    pids+=("$clientpid")
    login="$(window '^Quorvane Meeting$')" || fail "no login window"
    sleep 0.5
}
# A second launch with a meeting link for room 1001 hands it to the running
# client, which asks. Sets confirm (the sheet that asks).
hand_link() {  # nick
    "$client" "quorvane://roomID(1001)nickName($1)svrAddress(127.0.0.1)svrPort($port)" >"$work/launch.log" 2>&1 ||
        fail "the link did not reach the running client"
    confirm="$(window 'Sign in from a meeting link')" || fail "no confirmation of the link"
    sleep 0.3
}

# The video area's last layout line in the client's log: "split N, M tiles".
split_is() {  # split tiles
    for _ in $(seq 100); do
        grep "video area: split" "$(trace_log)" 2>/dev/null | tail -1 | grep -q "split $1, $2 tiles" && return 0
        sleep 0.1
    done
    return 1
}
# The stamped frame number of the picture that the client's last log line
# holding the pattern places ("... at X,Y WxH", in the window at wx, wy,
# see window_geometry); nothing if it shows none. With a file, the picture
# is kept there.
stamp_of() {  # pattern [file]
    local tx ty tw th
    read -r tx ty tw th < <(grep "$1" "$(trace_log)" 2>/dev/null | tail -1 |
        sed -E 's/.*at ([0-9]+),([0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/')
    [[ -n "${th:-}" ]] || return 0
    import -window root -crop "${tw}x${th}+$((wx + tx))+$((wy + ty))" +repage "$work/tile.png" 2>/dev/null || return 0
    [[ -n "${2:-}" ]] && cp "$work/tile.png" "$2"
    convert "$work/tile.png" -depth 8 bgra:- 2>/dev/null | "$stampread" "$tw" "$th" | sed -n 's/^frame \([0-9]*\).*/\1/p'
}

# The windows' own lines (geometry, media hand-overs: "video area: split
# ...") go to the client's log file, not to its terminal: the newest
# QVDeskTop-*.log of the run's user that holds such lines (drivers sharing
# the user write logs of their own there, without window lines); a file
# that does not exist before the client wrote one.
trace_log() {
    local f
    # shellcheck disable=SC2012
    f="$(ls -t "$HOME"/Documents/log/*/QVDeskTop-*.log 2>/dev/null |
        xargs -r grep -l -E "centre columns:|a meeting link's|video area:|media share:" 2>/dev/null | head -1)"
    echo "${f:-$work/no-trace-log}"
}
