#!/usr/bin/env bash
# The Debian package as a user's machine gets it: built by scripts/package
# from this build (no rebuilding), unpacked into a scratch root (dpkg -x),
# and checked with Debian's own tools:
#   1. every dependency it declares is installed here (so it installs),
#      and what the decoders load at run time is among them;
#   2. the desktop entries it puts in /usr/share/applications pass
#      desktop-file-validate, every file they name (the program of Exec,
#      the icon) is in the package, the icons have the sizes of their
#      theme folders, and the URL handler takes the scheme the bundle
#      declares;
#   3. the unpacked client and Kindler run (--version) and link nothing
#      missing;
#   4. the unpacked windowless driver signs in with the unpacked bundle's
#      product configuration against the local service, by account (the
#      room list) and by room number (into room 1001);
#   5. lintian reports no error; its warnings are kept in
#      package-lintian.txt in the artefacts folder.
# Usage: installed-package.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$2/tests/e2e/windowed/common.sh"
begin_run package package-failure "$@"
isolate_user
report="$art/package-lintian.txt"

# ---- the package, from this build
QV_PACKAGE_NO_BUILD=1 QV_BUILD_DIR="$build" "$src/scripts/package" "$work/out" >"$work/package.log" 2>&1 ||
    fail "scripts/package failed: $(tail -20 "$work/package.log")"
deb="$(tail -1 "$work/package.log")"
[[ -f "$deb" ]] || fail "scripts/package named no package: $(cat "$work/package.log")"
root="$work/root"
mkdir -p "$root"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
prefix=/opt/quorvane
contents="$root$prefix/Quorvane.app/Contents"
# A path inside the scratch root, through the package's own links (absolute
# ones lead from the root).
inside() {  # absolute path in the package
    local p="$root$1" t
    for _ in 1 2 3 4 5 6 7 8; do
        [[ -L "$p" ]] || break
        t="$(readlink "$p")"
        if [[ "$t" == /* ]]; then p="$root$t"; else p="$(dirname "$p")/$t"; fi
    done
    echo "$p"
}

# ---- 1. its dependencies are installed here
depends="$(dpkg-deb -f "$deb" Depends)"
[[ -n "$depends" ]] || fail "the package declares no dependencies"
missing=""
while read -r alternative; do
    ok=0
    for name in $(sed -E 's/\([^)]*\)//g; s/\|/ /g' <<<"$alternative"); do
        [[ "$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null)" == "install ok installed" ]] && ok=1
    done
    ((ok)) || missing+="$alternative; "
done < <(tr ',' '\n' <<<"$depends")
[[ -z "$missing" ]] || fail "declared but not installed: $missing"
for needed in libqt6widgets6 libpulse0 qt6-qpa-plugins; do
    grep -q "\b$needed\b" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done
# The video decoders open libavcodec and libavutil only when the first one
# starts, so no program links them: the packages that hold them are named all
# the same.
for lib in libavcodec libavutil; do
    file="$(ldconfig -p | awk -v l="$lib" '$1 ~ "^" l "\\.so\\.[0-9]+$" {print $NF; exit}')"
    [[ -n "$file" ]] || fail "no $lib here"
    owner="$(dpkg -S "$(readlink -f "$file")" 2>/dev/null | head -1 | cut -d: -f1)"
    [[ -n "$owner" ]] || fail "no package holds $file"
    grep -q "\b$owner\b" <<<"$depends" || fail "the package does not depend on $owner, which the decoders load: $depends"
done

# ---- 2. the desktop entries
entries=("$root"/usr/share/applications/*.desktop)
((${#entries[@]} == 2)) || fail "not two desktop entries in /usr/share/applications: ${entries[*]}"
scheme="$(sed -n '/CFBundleURLSchemes/,/<\/array>/s/.*<string>\(.*\)<\/string>.*/\1/p' "$contents/Info.plist")"
[[ -n "$scheme" ]] || fail "the bundle declares no URL scheme"
handlers=0
for link in "${entries[@]}"; do
    entry="$(inside "/usr/share/applications/$(basename "$link")")"
    [[ -f "$entry" ]] || fail "$(basename "$link") leads to nothing in the package"
    desktop-file-validate "$entry" || fail "desktop-file-validate: $(basename "$link")"
    exec_line="$(sed -n 's/^Exec=//p' "$entry")"
    program="${exec_line%% *}"
    [[ "$program" == /* ]] || fail "$(basename "$link") runs $program, not a path"
    [[ -x "$(inside "$program")" ]] || fail "$(basename "$link") runs $program, which the package does not hold"
    icon="$(sed -n 's/^Icon=//p' "$entry")"
    [[ -n "$icon" ]] || fail "$(basename "$link") names no icon"
    [[ -f "$(inside "/usr/share/icons/hicolor/48x48/apps/$icon.png")" ]] ||
        fail "no 48 x 48 icon $icon in the hicolor theme (the size every theme has)"
    [[ -f "$(inside "/usr/share/icons/hicolor/scalable/apps/$icon.svg")" ]] || fail "no scalable icon $icon"
    for png in "$root"/usr/share/icons/hicolor/*/apps/"$icon.png"; do
        size="$(basename "$(dirname "$(dirname "$png")")")"
        got="$(identify -format '%wx%h' "$(inside "${png#"$root"}")" 2>/dev/null)"
        [[ "$got" == "$size" ]] || fail "the icon in $size is $got"
    done
    if grep -q "^MimeType=.*x-scheme-handler/$scheme;" "$entry"; then
        handlers=$((handlers + 1))
        [[ "$exec_line" == *" %u" ]] || fail "the URL handler does not pass the link (Exec=$exec_line)"
    fi
done
((handlers == 1)) || fail "$handlers entries handle $scheme: links"

# ---- 3. the unpacked programs run
for program in "$contents/MacOS/Quorvane" "$contents/MacOS/qv-driver" \
    "$contents/Library/LoginItems/Kindler.app/Contents/MacOS/Kindler"; do
    ldd "$program" | grep -q "not found" && fail "$(basename "$program") links what is missing: $(ldd "$program" | grep "not found")"
done
version="$(sed -n 's:.*<Version>\(.*\)</Version>.*:\1:p' "$contents/Resources/config.xml")"
[[ "$("$(inside $prefix/bin/quorvane)" --version)" == "Quorvane $version" ]] ||
    fail "the installed client's --version: $("$(inside $prefix/bin/quorvane)" --version 2>&1)"
[[ "$("$contents/Library/LoginItems/Kindler.app/Contents/MacOS/Kindler" --version)" == "Kindler $version" ]] ||
    fail "Kindler's --version: $("$contents/Library/LoginItems/Kindler.app/Contents/MacOS/Kindler" --version 2>&1)"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "the package's version is not the product's ($version)"

# ---- 4. the unpacked driver signs in against the local service
start_service
driver_run() {  # name expected-status arguments...
    local name="$1" want="$2" code
    shift 2
    "$contents/MacOS/qv-driver" --server 127.0.0.1 --port "$port" --timeout 60000 "$@" >"$work/$name.log" 2>&1
    code=$?
    ((code == want)) || fail "the installed driver ($name) ended with $code"
    grep -q "driver: config $contents/Resources/config.xml" "$work/$name.log" ||
        fail "the installed driver ($name) did not read the installed bundle's configuration"
}
driver_run account 0 --account alice --password alice-1089 --list-rooms
grep -q "SelectRoom.LoadRoomList(4)" "$work/account.log" || fail "the installed driver listed no rooms"
driver_run guest 0 --room-number 1001 --nick Ann
grep -q "driver: in room 1001" "$work/guest.log" || fail "the installed driver did not enter room 1001"
driver_run refused 1 --account alice --password wrong --list-rooms
grep -q "room 1001 \"Open meeting\"" "$work/refused.log" && fail "a wrong password listed the rooms"
kill -TERM "${pids[0]}"
wait "${pids[0]}" || fail "the service ended with $? after SIGTERM"

# ---- 5. lintian
lintian "$deb" >"$work/lintian.log" 2>&1
grep -v "running with root privileges" "$work/lintian.log" >"$report"
grep -q "^E: " "$report" && fail "lintian reports errors: $(grep '^E: ' "$report")"
grep -q "^W: " "$report" && echo "lintian's warnings (kept in $report):" && grep "^W: " "$report"
echo "PASS"
