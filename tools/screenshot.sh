#!/usr/bin/env bash
# Takes screenshots of the program's pages in a real X window (Xvfb), in English and Chinese, so
# that a person can look at them: the start page without and with a card, the deletion page
# with a row checked, its confirmation question, and the page after the deletion; the local-update
# page with a folder of packages, while installing, and its final message; the online-update
# page against the reference update server on the demo catalog: idle, with the server's list,
# while updating, and its final message.
#
# The pictures are saved with a palette of 256 colours, which keeps the gallery small.
#
# Usage: tools/screenshot.sh [--build DIR] [--out DIR] [--card DIR] [--scale FACTOR]
#   --build DIR      build folder holding korvex-updater and its .plx files (default: build)
#   --out DIR        where the PNG files go (default: docs/screenshots)
#   --card DIR       a card folder to show; it is copied first, since the run deletes from it
#                    (default: a demo card with a few makes)
#   --scale FACTOR   run the program on a screen scaled by FACTOR (QT_SCALE_FACTOR, e.g. 1.5
#                    or 2); the files are then named <page>-<language>-x<FACTOR>.png
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
out=
card_source=
scale=1
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --card) card_source=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
[[ $scale =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "--scale wants a number such as 1.5 or 2" >&2; exit 2; }
out=${out:-docs/screenshots}
suffix=
[ "$scale" = 1 ] || suffix=-x$scale
# A length in the page's units on the scaled screen, rounded to whole pixels.
scaled() {
    awk -v n="$1" -v s="$scale" 'BEGIN { printf "%d", n * s + 0.5 }'
}
program=$build/korvex-updater
make_package=$build/tools/make_package/korvex-make-package
update_server=$build/tools/update_server/korvex-update-server
for tool in Xvfb xdpyinfo xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }
[ -x "$make_package" ] || { echo "no package builder at $make_package: build first" >&2; exit 1; }
[ -x "$update_server" ] || { echo "no update server at $update_server: build first" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d)
xvfb_pid=
app_pid=
server_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. tools/demo/x_window.sh
start_xvfb "$work" "$(scaled 1024)x$(scaled 768)"

# A card with a few makes, versions and languages.
write_demo_card() {
    local root=$1
    mkdir -p "$root/Brindlemar"
    printf '[CFG_INFO]\r\nlanguage=EN\r\n[VERSION]\r\nSW=V2.10\r\nSN=KX2024000017\r\n' \
        >"$root/Brindlemar/cfg.ini"
    local entry make version language
    for entry in Aurelia/V10.20/EN Aurelia/V10.20/CN Aurelia/V10.02/EN Borealis/V3.10/EN \
        Borealis/V3.10/DE Cordova/V1.05/CN Cordova/V1.05/EN Meridian/V7.00/EN \
        TolvaDisplay/V2.10/EN; do
        IFS=/ read -r make version language <<<"$entry"
        mkdir -p "$root/Brindlemar/Vehicles/$make/$version"
        printf 'BM' >"$root/Brindlemar/Vehicles/$make/ICON.BMP"
        printf 'diag' >"$root/Brindlemar/Vehicles/$make/$version/diag.bin"
        printf '[VER_INFO]\r\ntitle=%s\r\narea=1\r\n' "$make" \
            >"$root/Brindlemar/Vehicles/$make/$version/cfg_${language,,}.ini"
        printf 'data' >"$root/Brindlemar/Vehicles/$make/$version/TEXT_${language}.DAT"
    done
}

# A folder of packages for the local-update page: English titles, Chinese ones (in code page
# 936) for a Chinese system, and one large package so that the install takes a moment.
write_package_folder() {
    local folder=$1 entry name english chinese size tree
    mkdir -p "$folder"
    while IFS='|' read -r name english chinese size; do
        tree=$work/tree-$name
        mkdir -p "$tree/Vehicles/$name/V10.20"
        printf '[VER_INFO]\r\ntitle=%s\r\n' "$english" >"$tree/Vehicles/$name/V10.20/cfg_en.ini"
        printf '[VER_INFO]\r\ntitle=%s\r\n' "$chinese" | iconv -f UTF-8 -t GBK \
            >"$tree/Vehicles/$name/V10.20/cfg_CN.ini"
        head -c "$size" /dev/urandom >"$tree/Vehicles/$name/V10.20/diag.bin"
        "$make_package" --tree "$tree" --code en --info "V10.20" \
            -o "$folder/${name}_V10.20_EN.zip"
        rm -rf "$tree"
    done <<'LIST'
Aurelia|Aurelia V10.20|奥瑞莉亚 V10.20|800000
Borealis|Borealis V3.10 with a long title that runs on and on|北极光 V3.10|300000
Cordova|Cordova V1.05|科尔多瓦 V1.05|120000000
Meridian|Meridian V7.00|子午线 V7.00|2400000
LIST
}

. tools/demo/demo_server.sh
stop_server() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

frame_x=0
frame_y=0

# Starts the program and waits until its window is shown.
start_program() {
    local locale=$1
    shift
    QT_SCALE_FACTOR=$scale LANG=$locale LANGUAGE='' LC_ALL='' LC_MESSAGES='' "$program" --data-dir "$work/data-$locale" "$@" \
        >"$work/program.log" 2>&1 &
    app_pid=$!
    wait_for_window "$app_pid" "$work/program.log"
    sleep 1.5
}

# Clicks at a point of the frame, given in the page's units.
click() {
    xdotool mousemove $((frame_x + $(scaled "$1"))) $((frame_y + $(scaled "$2"))) click 1
    sleep "${3:-1}"
}

capture() {
    local file=$out/$1$suffix.png
    import -window root -crop "$(scaled 760)x$(scaled 536)+$frame_x+$frame_y" +repage \
        -colors 256 "PNG8:$file"
    echo "$file"
}

for language in en zh; do
    case $language in
    en) locale=en_US.UTF-8 ;;
    zh) locale=zh_CN.UTF-8 ;;
    esac
    card=$work/card-$language
    if [ -n "$card_source" ]; then
        cp -a "$card_source" "$card"
    else
        write_demo_card "$card"
    fi

    start_program "$locale" --card "$work/no-card-$language"
    capture "start-no-card-$language"
    stop_program

    start_program "$locale" --card "$card"
    capture "start-$language"
    click 615 240 2   # the start page's delete button
    click 480 82      # the first row of the software list
    capture "deletion-$language"
    click 195 452     # the deletion page's delete button
    capture "deletion-confirm-$language"
    xdotool key Return # Yes, the question's default answer
    sleep 1.5
    capture "deletion-done-$language"
    stop_program

    packages=$work/packages-$language
    write_package_folder "$packages"
    start_program "$locale" --card "$card"
    click 415 240 2   # the start page's local-update button
    click 684 84 2    # browse
    xdotool type --delay 20 "$packages"
    xdotool key Return
    sleep 2
    click 347 200     # the first package's check box
    click 450 214     # the second package's title
    capture "local-$language"
    click 195 452 0.5 # install
    capture "local-installing-$language"
    sleep 6
    capture "local-done-$language"
    xdotool key Return
    stop_program

    demo=$work/demo-$language
    tools/demo/prepare_demo.sh "$build" "$demo" >/dev/null
    # The first package of the list comes slowly, so that the update can be seen running.
    start_demo_server "$update_server" "$demo" "$work/server.log" \
        --fault Arvena_V10.10_EN.Zip=slow --slow-rate 40000
    start_program "$locale" --card "$demo/card" --server "$server_address"
    click 215 240 2   # the start page's online-update button
    capture "online-$language"
    click 625 92 0.3  # user name
    xdotool type --delay 20 demo
    click 625 132 0.3 # password
    xdotool type --delay 20 korvex1
    click 195 452 3   # sign in
    capture "online-listed-$language"
    click 195 452 3.5 # update; the speed shows once the download has run two seconds
    capture "online-updating-$language"
    sleep 8
    capture "online-done-$language"
    xdotool key Return
    sleep 0.5
    # The device software was part of the update: the card must still carry its serial.
    echo "the demo card's serial after the online update ($language):" \
        "$(grep -a '^SN=' "$demo/card/Brindlemar/cfg.ini" || echo 'none: the serial was lost')"
    stop_program
    stop_server
done
