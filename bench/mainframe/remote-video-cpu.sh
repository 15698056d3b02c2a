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
source "$(dirname "$0")/../../tests/e2e/windowed/common.sh"
begin_run cpu shell-failure "$1" "$2"
click_settle=0.2
isolate_user
start_service
start_x 1280x900

n="${3:-9}"
join_room() {  # name nick fd
    start_driver "$1" "$2" "$3" --timeout 300000 --virtual-devices
    in_room "$1" "$2" 300
}

launch_client
hand_link Alice
xdotool key --window "$confirm" Return
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
notice "" "$meeting"

read -r vw vh vfps vkbit <<<"${QV_VIDEO:-1280 720 30 4000}"
for i in $(seq "$n"); do
    join_room "d$i" "Sender $i" $((9 + i))
    eval "echo 'media-video-param $vw $vh $vfps $vkbit' >&$((9 + i))"
    # Held at its size straight after it starts, before any receiver's
    # window size comes back to it.
    eval "echo 'state self video 0 2' >&$((9 + i))"
    eval "echo 'media-video-fixed 0 1' >&$((9 + i))"
done
join_room watcher "Watcher" 9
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
window_geometry "$meeting"
# The stamped frame number of tile $1 (its place from the client's log).
stamp() { stamp_of "video area: tile $1 at"; }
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
