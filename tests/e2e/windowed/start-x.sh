#!/usr/bin/env bash
# start_x when the number an X server tells is not its own display: a
# stand-in Xvfb first tells the number of a live server that another run
# holds (the decoy, started here), then hands over to the real Xvfb. The
# run must end up on a display its own server holds and answers, at its own
# size, and the decoy must be left running and answering.
set -uo pipefail
source "$(dirname "$0")/common.sh"
begin_run start-x start-x-failure "$@"

exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 320x200x24 -nolisten tcp -noreset >"$work/decoy.log" 2>&1 &
decoy=$!
xpids+=("$decoy")
decoy_display=""
read -r -t 60 decoy_display <&5
exec 5<&-
[[ "$decoy_display" =~ ^[0-9]+$ ]] || fail "the decoy Xvfb named no display: $(cat "$work/decoy.log")"
owns_display "$decoy" "$decoy_display" 320x200 || fail "the decoy does not hold :$decoy_display"

real="$(command -v Xvfb)"
mkdir -p "$work/bin"
cat >"$work/bin/Xvfb" <<STANDIN
#!/usr/bin/env bash
# Called as Xvfb -displayfd FD ...: the first time it tells the decoy's
# number and stays up as a server would.
if mkdir "$work/stand-in-asked" 2>/dev/null; then
    echo "$decoy_display" >&"\$2"
    exec sleep 600
fi
exec "$real" "\$@"
STANDIN
chmod +x "$work/bin/Xvfb"

PATH="$work/bin:$PATH" start_x 1280x900
[[ -d "$work/stand-in-asked" ]] || fail "start_x never ran the stand-in"
[[ "$DISPLAY" != ":$decoy_display" ]] || fail "start_x took the decoy's display $DISPLAY"
owns_display "${xpids[1]}" "${DISPLAY#:}" 1280x900 || fail "$DISPLAY is not held by the run's Xvfb (pid ${xpids[1]})"
[[ "$(xprop -root _NET_SUPPORTING_WM_CHECK)" == *"window id"* ]] || fail "no window manager on $DISPLAY"
owns_display "$decoy" "$decoy_display" 320x200 || fail "the decoy lost :$decoy_display"
echo "start_x left the decoy's :$decoy_display and runs on $DISPLAY"
