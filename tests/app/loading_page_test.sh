#!/usr/bin/env bash
# Opens the online and the deletion page of the real program in a real X window (Xvfb) on a
# card with thousands of makes, so that the page takes a while to load, and checks what a user
# sees meanwhile: the splash shows its picture and text (not a black box), and a click made
# while the page loads is dropped instead of reaching the new page. The queued click lands on
# the place of the new page's sign-in or delete button; had it reached the page, an "Error"
# box would open (no user name / nothing checked).
#
# Usage: loading_page_test.sh BUILD_DIR
set -euo pipefail
build=$1
program=$build/korvex-updater
for tool in Xvfb xdotool import convert compare; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done

# In memory where there is room: a disk takes minutes to remove the card's thousands of folders.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/../../tools/demo/x_window.sh"
start_xvfb "$work"
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# A card with 20000 makes: reading it keeps the page busy for a while.
card=$work/card
mkdir -p "$card/Brindlemar/Vehicles"
printf '[CFG_INFO]\r\nlanguage=EN\r\n[VERSION]\r\nSW=V2.10\r\nSN=KX0000000042\r\n' >"$card/Brindlemar/cfg.ini"
(
    cd "$card/Brindlemar/Vehicles"
    mkdir -p Make{00001..20000}/V1.00
    for version in Make*/V1.00; do
        printf '[VER_INFO]\r\ntitle=%s\r\n' "${version%/*}" >"$version/cfg_en.ini"
    done
)

frame_x=0
frame_y=0
start_program() {
    LANG=en_US.UTF-8 LANGUAGE='' LC_ALL='' "$program" --card "$card" --data-dir "$work/data" \
        >"$work/program.log" 2>&1 &
    app_pid=$!
    wait_for_window "$app_pid" "$work/program.log"
    sleep 1
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# job_x: where the job's button is on the start page; name: the page, for the messages.
check_page() {
    local name=$1 job_x=$2
    start_program
    # Where the splash appears: 360 x 220, centred over the frame.
    local area="360x220+$((frame_x + 200))+$((frame_y + 158))"
    import -window root -crop "$area" +repage "$work/before.png"
    # The job's button, and at once the place of the new page's large button: the second click
    # waits in the queue while the page loads.
    xdotool mousemove $((frame_x + job_x)) $((frame_y + 240)) click 1 \
        mousemove $((frame_x + 195)) $((frame_y + 452)) click 1
    import -window root -crop "$area" +repage "$work/splash.png"
    local brightness changed
    brightness=$(convert "$work/splash.png" -colorspace Gray -format '%[fx:int(mean*255)]' info:)
    changed=$(compare -metric AE "$work/before.png" "$work/splash.png" null: 2>&1 || true)
    [ "${changed%% *}" -gt 20000 ] || fail "$name: no splash over the start page ($changed pixels changed)"
    [ "$brightness" -gt 40 ] || fail "$name: the splash is a dark box (mean grey $brightness)"
    sleep 2.5
    if xdotool search --all --onlyvisible --pid "$app_pid" --name '^Error$' >/dev/null 2>&1; then
        fail "$name: the click made while the page loaded reached it"
    fi
    stop_program
}

check_page "online page" 215
check_page "deletion page" 615
[ "$failures" -eq 0 ] && echo PASS
exit "$failures"
