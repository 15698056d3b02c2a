#!/usr/bin/env bash
# A measuring run (not a test): the meeting window on Xvfb showing N remote
# videos at 1280 x 720, 30 frames/s (N windowless drivers with the virtual
# camera, through qv-localservice's media server), and the CPU the client
# process takes meanwhile, in cores (CPU time / wall time over 10 s), with
# the cores per video. The goal for nine videos is 1.5 cores.
# What is measured is read back: the senders are held at their size (they
# would follow the receivers' tile sizes), every picture format the client
# opened must be the senders' one, and every tile's stamped frame number
# must move at the frame rate asked for. Beside it, in the same 10 s, a
# windowless watcher (a driver) decodes the same N videos without drawing
# them: its CPU is the baseline, and its own counts say what arrived.
# Usage: remote-video-cpu.sh BUILD_DIR SOURCE_DIR [N (default 9)]
# QV_VIDEO="W H FPS KBIT" (default "1280 720 30 4000") sets the senders.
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
work="$(mktemp -d /tmp/qv-cpu.XXXXXX)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    sleep 0.3
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    [[ -n "${QV_KEEP_WORK:-}" ]] && echo "work kept in $work" >&2 || rm -rf "$work"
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
exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
# A loaded machine can take a while to bring an X server up.
for _ in $(seq 300); do
    read -r -t 0.1 display <&5 && break
done
[[ -n "$display" ]] || fail "Xvfb did not start within 30 s: $(cat "$work/xvfb.log")"
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

n="${3:-9}"
start_driver() {
    mkfifo "$work/$1.in"
    "$driver" --server 127.0.0.1 --port "$port" --room-number 1001 --nick "$2" --script --timeout 300000 \
        --virtual-devices <"$work/$1.in" >"$work/$1.log" 2>&1 &
    pids+=($!)
    eval "exec $3>\"\$work/$1.in\""
    for _ in $(seq 300); do grep -q "driver: in room 1001" "$work/$1.log" && break; sleep 0.1; done
    grep -q "driver: in room 1001" "$work/$1.log" || fail "$2 did not enter room 1001"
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


"$client" >"$work/client.log" 2>&1 &
clientpid=$!
pids+=($clientpid)
login="$(window '^Quorvane Meeting$')" || fail "no login window"
sleep 0.5
"$client" "quorvane://roomID(1001)nickName(Alice)svrAddress(127.0.0.1)svrPort($port)" >"$work/launch.log" 2>&1 ||
    fail "the link did not reach the running client"
confirm="$(window 'Sign in from a meeting link')" || fail "no confirmation of the link"
sleep 0.3
xdotool key --window "$confirm" Return
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
notice "" "$meeting"

read -r vw vh vfps vkbit <<<"${QV_VIDEO:-1280 720 30 4000}"
for i in $(seq "$n"); do
    start_driver "d$i" "Sender $i" $((9 + i))
    eval "echo 'media-video-param $vw $vh $vfps $vkbit' >&$((9 + i))"
    # Held at its size straight after it starts, before any receiver's
    # window size comes back to it.
    eval "echo 'state self video 0 2' >&$((9 + i))"
    eval "echo 'media-video-fixed 0 1' >&$((9 + i))"
done
start_driver watcher "Watcher" 9
watcherpid="${pids[-1]}"
for i in $(seq "$n"); do
    id="$(sed -n "s/.*OnUserEnter(\([0-9]*\),Sender $i,.*/\1/p" "$work/watcher.log" | head -1)"
    [[ -n "$id" ]] || fail "the watcher does not know Sender $i"
    echo "media-video $id 0" >&9
done
eval "echo 'chair chair-1089' >&10"
sleep 1
split=4
((n > 4)) && split=9
((n > 9)) && split=16
# Videos only first, then the split, so that the tiles' places the client
# logs are those of the final layout.
eval "echo 'layout 3 split=1' >&10"
sleep 1
eval "echo 'layout 3 split=$split' >&10"
sleep 8
shot "$meeting" remote-video-cpu
info="$(xwininfo -id "$meeting")"
wx="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
wy="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
# The stamped frame number of tile $1 (its place from the client's log).
stamp() {
    local tx ty tw th
    read -r tx ty tw th < <(grep "video area: tile $1 at" "$work/client.log" | tail -1 |
        sed -E 's/.*at ([0-9]+),([0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/')
    [[ -n "${th:-}" ]] || return 0
    import -window root -crop "${tw}x${th}+$((wx + tx))+$((wy + ty))" +repage -depth 8 bgra:- 2>/dev/null |
        "$stampread" "$tw" "$th" | sed -n 's/^frame \([0-9]*\).*/\1/p'
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz="$(getconf CLK_TCK)"
report() {
    echo "media-report" >&9
    sleep 0.5
    grep "driver: media video user=" "$work/watcher.log" | tail -"$n"
}
load0="$(cut -d' ' -f1-3 /proc/loadavg)"
r0="$(report)"
declare -A a b ta tb
for t in $(seq 0 $((n - 1))); do ta[$t]="$(now_ms)"; a[$t]="$(stamp "$t")"; done
t0="$(ticks "$clientpid")"; w0="$(ticks "$watcherpid")"; s0="$(date +%s%N)"
sleep 10
t1="$(ticks "$clientpid")"; w1="$(ticks "$watcherpid")"; s1="$(date +%s%N)"
for t in $(seq 0 $((n - 1))); do tb[$t]="$(now_ms)"; b[$t]="$(stamp "$t")"; done
r1="$(report)"
load1="$(cut -d' ' -f1-3 /proc/loadavg)"
{
    echo "senders: ${vw}x${vh}, $vfps frames/s, $vkbit kbit/s, held at their size"
    echo "machine load (1/5/15 min) before: $load0, after: $load1, on $(nproc) cores"
    # Every picture format the client's decoders opened.
    echo "client's decoders opened: $(sed -n 's/^Remote Video Format Changed,Width:\([0-9]*\),Height:\([0-9]*\),.*/\1x\2/p' \
        "$work/client.log" | sort | uniq -c | sed 's/^ *//' | paste -sd, -)"
    for t in $(seq 0 $((n - 1))); do
        x="${a[$t]}"; y="${b[$t]}"
        if [[ -n "$x" && -n "$y" ]]; then
            ms=$((tb[$t] - ta[$t]))
            echo "tile $t stamps: frame $x, then $y ${ms} ms later: $(((y - x) * 1000 / ms)) frames/s"
        else
            echo "tile $t stamps: not read (${x:-none}, ${y:-none})"
        fi
    done
    echo "watcher's counts before: "; echo "$r0"
    echo "watcher's counts after:"; echo "$r1"
} | tee "$art/remote-video-rate.txt"
fmts="$(sed -n 's/^Remote Video Format Changed,Width:\([0-9]*\),Height:\([0-9]*\),.*/\1x\2/p' "$work/client.log" | sort -u)"
[[ "$fmts" == "$((vw / 8 * 8))x$((vh / 8 * 8))" ]] || echo "NOT VERIFIED: the client decoded other sizes than the senders' ($fmts)"
python3 - "$t0" "$t1" "$w0" "$w1" "$s0" "$s1" "$hz" "$n" "$vw" "$vh" "$vfps" <<'PY' | tee "$art/remote-video-cpu.txt"
import sys
t0, t1, w0, w1, s0, s1, hz, n, vw, vh, fps = (float(v) for v in sys.argv[1:])
wall = (s1 - s0) / 1e9
cores = (t1 - t0) / hz / wall
watcher = (w1 - w0) / hz / wall
print(f"client with {int(n)} remote {int(vw)}x{int(vh)} {int(fps)} fps videos: {cores:.2f} cores "
      f"({cores / n:.3f} per video; goal 1.5 cores for nine)")
print(f"baseline, the watcher decoding the same {int(n)} videos without drawing: {watcher:.2f} cores")
PY
