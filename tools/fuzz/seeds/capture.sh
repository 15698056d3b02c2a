#!/usr/bin/env bash
# Makes the seeds of the fuzz targets that read what servers send and what a
# client keeps, from a real run: builds RunRecorder.c, runs end-to-end tests
# of a build folder with it preloaded into every process they start, cuts the
# seeds out of what the processes received and wrote (cut_seeds.py), and
# turns the media channels into received samples (qv-media-seeds). By hand,
# when a wire or file format changes:
#   tools/fuzz/seeds/capture.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fuzz="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$here/../../../build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O1 -Wall -o "$work/recorder.so" "$here/RunRecorder.c" -ldl -lpthread
mkdir -p "$work/log" "$work/streams"
tests='MediaTest.TwoClientsHearAndSeeEachOther|MediaTest.LateJoiner|MediaTest.RefusedSignIn'
tests+='|Files/FileShareE2E.Scenario/(NestedFolder|DocumentTypes|ListChanges|LargeFile)'
tests+='|OptionalUpdateThenLogin|RequiredUpdateStops|AccountListsRooms|RoomWithPasswordEntered'
tests+='|Boards/WhiteboardE2E.Scenario/EveryKind|Rooms/InRoomE2E.Scenario/Vote'
# Settings files with protected passwords in them.
tests+='|ConfConfigTest.(UserPasswordIsSaved|OlderPlainPasswords)'
(cd "$build" && QV_RECV_LOG="$work/log" LD_PRELOAD="$work/recorder.so" ctest -j4 -R "$tests" >/dev/null) ||
    echo "capture: some tests failed under the recorder; what they did is used all the same" >&2
python3 "$here/cut_seeds.py" "$work/log" "$fuzz" "$work/streams"
mkdir -p "$fuzz/audio/corpus" "$fuzz/WVideo/corpus"
wavs=()
for w in "$work/log/files"/*speaker.wav-*; do
    [[ -f "$w" ]] && wavs+=(--wav "$w")
    ((${#wavs[@]} < 2)) || break
done
"$build/tools/fuzz/seeds/qv-media-seeds" "$fuzz/audio/corpus" "$fuzz/WVideo/corpus" "${wavs[@]}" \
    "$work/streams"/channel-*
