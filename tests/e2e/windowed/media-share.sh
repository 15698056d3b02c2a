#!/usr/bin/env bash
# The media-share tab on a real X server (Xvfb with openbox), driven with
# xdotool, against qv-localservice on free loopback ports, with a windowless
# driver (Sam) in room 1001 that shares media of its own: a 660 Hz tone as
# audio 1 and a camera of its own (the virtual camera's moving pattern with
# its stamped frame numbers) as video 7, while its microphone (1000 Hz) is
# not published:
#   1. Sam shares audio and video; the client signs in; Sam takes the chair
#      and gives it the data state (so that it may close tabs);
#   2. the share found in Sam's record on entering makes the client's
#      media-share tab, and its picture moves (the stamped frame numbers rise, read with
#      qv-stampread); the client's speaker plays the share's tone and not
#      the microphone's (its virtual speaker's WAV file, measured with sox);
#   3. Sam shares the tone alone: the tab shows the audio picture, no video;
#   4. Sam shares both again; the client closes the tab by its close button:
#      the service sees both receptions stop and the speaker goes quiet;
#   5. Sam shares again: a new tab plays it; Sam stops: the service relays no
#      more, the tab stops and shows its neutral picture;
#   6. a second driver (Kim) shares, then Sam: the tab plays the latest, and
#      Kim's end leaves Sam's share playing.
# Every step leaves a PNG in the artefacts folder (mediashare-*.png).
# Usage: media-share.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/common.sh"
begin_run mediashare mediashare-failure "$@"
note() { echo "$*" | tee -a "$art/mediashare.txt"; }
: >"$art/mediashare.txt"

isolate_user
mkdir -p "$work/sam" "$work/kim"
export QV_SOUND_BACKEND=none
start_service
start_x 1400x960

count() { grep -c -- "$2" "$1" 2>/dev/null; }

HOME="$work/sam" start_driver sam Sam 6 --timeout 240000 --virtual-devices --mic-tone 1000
wait_for "$work/sam.log" "driver: in room 1001 as user" 200 || fail "Sam did not enter room 1001"
SAM="$(sed -n 's/^driver: in room 1001 as user \([0-9]*\)$/\1/p' "$work/sam.log")"
sam_does() {  # command: Sam runs it and takes it
    local n
    n="$(count "$work/sam.log" "driver: ok ${1%% *}")"
    echo "$1" >&6
    wait_more "$work/sam.log" "driver: ok ${1%% *}" "$n" || fail "Sam did not take \"$1\""
}

# Sam runs the command; then the file gets one more line holding the pattern.
sam_then() {  # command file pattern what-failed
    local n
    n="$(count "$2" "$3")"
    sam_does "$1"
    wait_more "$2" "$3" "$n" || fail "$4"
}

# ---- 1. Sam shares the tone and the camera; then the client signs in and
# Sam gives it the data state
sam_does "media-share 1 7 660"
QV_CAPTURE_BACKEND=virtual QV_AUDIO_BACKEND=virtual QV_AUDIO_VIRTUAL_MIC=silence \
    QV_AUDIO_VIRTUAL_SPEAKER_WAV="$work/client-speaker.wav" \
    "$client" "quorvane://roomID(1001)nickName(Pat)svrAddress(127.0.0.1)svrPort($port)" >"$work/client.log" 2>&1 &
pids+=($!)
login="$(window '^Quorvane Meeting$')" || fail "no login window"
sleep 0.5
click "$login" 220 370
meeting="$(window '^Quorvane Meeting — ')" || fail "no meeting window"
xdotool windowsize "$meeting" 1280 860
notice
wait_for "$work/sam.log" ",Pat," || fail "Sam never saw the client"
PAT="$(sed -n 's/.*OnUser\(Enter\|Online\)(\([0-9]*\),Pat,.*/\2/p' "$work/sam.log" | tail -1)"
[[ -n "$SAM" && -n "$PAT" ]] || fail "no user ids (Sam=$SAM Pat=$PAT)"
sam_does "chair chair-1089"
wait_for "$work/sam.log" "OnUserRight($SAM,3)" || fail "Sam did not get the chair"
sam_does "state $PAT data 2"
wait_for "$work/sam.log" "OnUserDataState($PAT,2)" || fail "the client did not get the data state"
note "1. Sam (user $SAM) shares and holds the chair; Pat (user $PAT) came into room 1001 and has the data state"

# ---- 2. the tab that came with the room plays the share
window_geometry "$meeting"
# The media-share tile's stamped frame number, if it shows one.
stamp() { stamp_of "media share: tile at"; }
# Waits until the tile shows a frame number above $1; prints it.
stamp_above() {
    local f
    for _ in $(seq 150); do
        f="$(stamp)"
        [[ -n "$f" && "$f" -gt "$1" ]] && { echo "$f"; return 0; }
        sleep 0.1
    done
    return 1
}
# What the speaker played since byte $1 of its file (after the 44 bytes of
# the header, whose lengths come only when the client closes it): the RMS
# amplitude in a band.
band() {  # from-byte band
    tail -c +$(($1 + 45)) "$work/client-speaker.wav" >"$work/heard.raw"
    sox -t raw -r 16000 -e signed -b 16 -c 1 "$work/heard.raw" -n sinc "$2" stat 2>&1 |
        sed -n 's/^RMS *amplitude: *//p'
}
speaker_size() { stat -c %s "$work/client-speaker.wav" 2>/dev/null || echo 0; }
# The 660 Hz band of what the speaker plays from now on for a second and a
# half (in $s): quiet holds no tone, playing holds it.
next_band() {
    local mark
    mark="$(speaker_size)"
    for _ in $(seq 50); do [[ "$(speaker_size)" -gt $((mark + 48000)) ]] && break; sleep 0.1; done
    s="$(band "$mark" 600-720)"
    [[ -n "$s" ]]
}
quiet() { next_band && awk -v s="$s" 'BEGIN { exit !(s < 0.001) }'; }
playing() { next_band && awk -v s="$s" 'BEGIN { exit !(s > 0.003) }'; }

RECV="media share: receiving user $SAM, audio 1 (mixer source [1-9][0-9]*), video"
STOP="media share: stopped user $SAM, audio 1 (mixer source [1-9][0-9]* removed), video"
# The share found in Sam's record on entering made the tab.
mark=0
wait_for "$(trace_log)" "$RECV 7" || fail "the client's media-share tab did not start receiving"
first="$(stamp_above 0)" || { shot "$meeting" mediashare-2-playing; fail "the tab shows no stamped picture"; }
later="$(stamp_above $((first + 5)))" || fail "the tab's picture stands still at frame $first"
shot "$meeting" mediashare-2-playing
grep -q "receive channel [0-9]* of user $PAT logged in" "$work/service.log" || fail "no receive channel of the client"
note "2. the tab that came on entering shows frames $first, then $later"
heard=""
for _ in $(seq 100); do
    s="$(band "$mark" 600-720)" m="$(band "$mark" 950-1050)" q="$(band "$mark" 2000-2400)"
    if [[ -n "$s" && -n "$m" && -n "$q" ]] &&
        awk -v s="$s" -v m="$m" -v q="$q" 'BEGIN { exit !(s > 0.003 && s > 20 * m && s > 20 * q) }'; then
        heard="660 Hz $s, 1000 Hz $m, 2.2 kHz $q"
        break
    fi
    sleep 0.2
done
[[ -n "$heard" ]] || fail "the client's speaker did not play the share's tone alone (${s:-} ${m:-} ${q:-})"
note "2. the speaker played (RMS): $heard"

# ---- 3. the tone alone: the audio picture, no video
n="$(count "$(trace_log)" "$STOP 7")"
sam_then "media-share 1 0" "$(trace_log)" "$RECV 0" "the tab did not start the tone alone"
[[ "$(count "$(trace_log)" "$STOP 7")" -gt "$n" ]] || fail "the tab did not stop the old share first"
wait_for "$work/service.log" "media share of user $SAM ended: video 7 no longer relayed" || fail "the service relays the video still"
sleep 1
shot "$meeting" mediashare-3-audio-only
[[ -z "$(stamp)" ]] || fail "a stamped picture shows with the tone alone"
playing || fail "the speaker does not play the tone alone ($s)"
note "3. the tone alone: the audio picture (mediashare-3-audio-only.png), the speaker plays it (660 Hz RMS $s)"

# ---- 4. both again; the client closes the tab by its close button
sam_then "media-share 1 7 660" "$(trace_log)" "$RECV 7" "the tab did not start the second share"
stamp_above 0 >/dev/null || fail "the second share shows no picture"
shot "$meeting" mediashare-4-before-close
n="$(count "$(trace_log)" "$STOP 7")"
click "$meeting" 394 97
wait_more "$(trace_log)" "$STOP 7" "$n" || { shot "$meeting" mediashare-4-closed; fail "closing the tab did not stop it"; }
wait_for "$work/service.log" "user $PAT stops receiving audio 1 of user $SAM" || fail "the service saw no stop of the audio"
wait_for "$work/service.log" "user $PAT stops receiving video 7 of user $SAM" || fail "the service saw no stop of the video"
sleep 1
shot "$meeting" mediashare-4-closed
quiet || fail "the speaker still plays the tone after the close ($s)"
note "4. the tab closed: both receptions stopped at the service, the speaker quiet (660 Hz RMS $s)"

# ---- 5. Sam shares again: a new tab; then Sam stops
sam_then "media-share 1 7 660" "$(trace_log)" "$RECV 7" "no new tab for the next share"
again="$(stamp_above 0)" || fail "the new tab shows no picture"
shot "$meeting" mediashare-5-again
n="$(count "$(trace_log)" "$STOP 7")"
sam_then "media-share-stop" "$work/service.log" "media share of user $SAM ended: video 7" "the service relays the share still"
wait_more "$(trace_log)" "$STOP 7" "$n" || fail "the tab did not stop with the sharer"
sleep 1
shot "$meeting" mediashare-5-stopped
[[ -z "$(stamp)" ]] || fail "a stamped picture stays after the sharer stopped"
quiet || fail "the speaker still plays the tone after the sharer stopped ($s)"
note "5. a new tab showed frame $again; the sharer stopped, the tab went back to its neutral picture and the speaker quiet"
# ---- 6. two sharers: Kim shares (880 Hz, video 8), then Sam; the tab plays
# the latest; Kim's end then leaves Sam's share playing
HOME="$work/kim" start_driver kim Kim 7 --timeout 240000 --virtual-devices --mic-tone 1000
wait_for "$work/kim.log" "driver: in room 1001 as user" 200 || fail "Kim did not enter room 1001"
KIM="$(sed -n 's/^driver: in room 1001 as user \([0-9]*\)$/\1/p' "$work/kim.log")"
n="$(count "$(trace_log)" "media share: receiving user $KIM, audio 1 (mixer source [1-9][0-9]*), video 8")"
echo "media-share 1 8 880" >&7
wait_more "$(trace_log)" "media share: receiving user $KIM, audio 1 (mixer source [1-9][0-9]*), video 8" "$n" ||
    fail "the tab did not play Kim's share"
n="$(count "$(trace_log)" "media share: stopped user $KIM")"
sam_then "media-share 1 7 660" "$(trace_log)" "$RECV 7" "the tab did not take Sam's share over Kim's"
[[ "$(count "$(trace_log)" "media share: stopped user $KIM")" -gt "$n" ]] || fail "Kim's share was not stopped first"
wait_for "$work/service.log" "user $PAT stops receiving video 8 of user $KIM" || fail "the service saw no stop of Kim's video"
n="$(count "$(trace_log)" "$STOP")"
ended="$(count "$work/sam.log" "OnUserMediaShare($KIM,0,0)")"
echo "media-share-stop" >&7
wait_more "$work/sam.log" "OnUserMediaShare($KIM,0,0)" "$ended" || fail "Kim's end was not announced"
f="$(stamp_above 0)" || fail "Sam's share shows no picture after Kim's end"
stamp_above $((f + 5)) >/dev/null || fail "Sam's share stands still after Kim's end"
[[ "$(count "$(trace_log)" "$STOP")" -eq "$n" ]] || fail "Kim's end stopped Sam's share"
shot "$meeting" mediashare-6-two-sharers
playing || fail "the speaker does not play Sam's tone after Kim's end ($s)"
note "6. Kim's share gave way to Sam's; Kim's end left Sam's playing (frame $f on, 660 Hz RMS $s)"
echo "PASS"
