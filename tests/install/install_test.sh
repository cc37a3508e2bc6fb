#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR under the prefix /usr and checks the result: the
# files land where a Linux desktop looks for them, the icons are images of their sizes, and the
# installed programs start and find the language libraries in the installation, not in the
# build tree.
#
# Usage: install_test.sh <build folder> [cmake]
set -euo pipefail

build=$1
cmake=${2:-cmake}
work=$(mktemp -d)
app_pid=
cleanup() {
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

root=$work/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"
usr=$root/usr

for file in \
    bin/korvex-updater bin/korvex-cli \
    share/korvex-updater/en-US.plx share/korvex-updater/zh-CN.plx \
    share/applications/org.korvex.Updater.desktop \
    share/metainfo/org.korvex.Updater.metainfo.xml \
    share/icons/hicolor/scalable/apps/org.korvex.Updater.svg; do
    [ -f "$usr/$file" ] || fail "$file is not installed"
done
for program in korvex-updater korvex-cli; do
    [ -x "$usr/bin/$program" ] || fail "bin/$program is not executable"
done
# Nothing but the installation prefix may be written.
outside=$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# Each PNG icon is a PNG image of the size its folder names.
for size in 16 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/org.korvex.Updater.png
    [ -f "$png" ] || fail "the ${size}x${size} icon is not installed"
    python3 - "$png" "$size" <<'PY' || fail "$png is not a ${size}x${size} PNG image"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
size = int(sys.argv[2])
ok = data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
ok = ok and struct.unpack(">II", data[16:24]) == (size, size)
sys.exit(0 if ok else 1)
PY
done

desktop=$usr/share/applications/org.korvex.Updater.desktop
for line in "Name=Korvex Updater" "Exec=korvex-updater" "Icon=org.korvex.Updater" \
    "Categories=Utility;"; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks $line"
done
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$usr/share/metainfo/org.korvex.Updater.metainfo.xml" \
        >"$work/appstream.log" 2>&1 || fail "AppStream metadata invalid: $(cat "$work/appstream.log")"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 ||
        fail "desktop entry invalid: $(cat "$work/desktop.log")"
fi

card=$work/card
mkdir -p "$card/Brindlemar"
printf '[CFG_INFO]\r\nSN=KXINST000001\r\n' >"$card/Brindlemar/cfg.ini"

version=$("$usr/bin/korvex-cli" --version) || fail "korvex-cli --version failed"
[ -n "$version" ] || fail "korvex-cli --version printed nothing"
cards=$("$usr/bin/korvex-cli" --data-dir "$work/cli-data" --card "$card" cards 2>&1) ||
    fail "installed korvex-cli cards failed: $cards"
grep -q KXINST000001 <<<"$cards" || fail "installed korvex-cli did not list the card: $cards"

# The windowed program opens its single-instance socket in the user's runtime folder only once
# its language library is loaded; without one it stops at an error box instead. Starts it on the
# offscreen platform and waits up to the given tenths of a second for the socket; true when it
# appeared. The program is ended either way.
app_reaches_its_window() {
    local data=$1 tenths=$2 reached=1 runtime=$1.runtime
    mkdir -p -m 0700 "$runtime"
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime "$usr/bin/korvex-updater" --data-dir "$data" \
        --card "$card" >"$work/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq "$tenths"); do
        if [ -S "$runtime/korvex-updater/instance.socket" ]; then
            reached=0
            break
        fi
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    return $reached
}
app_reaches_its_window "$work/app-data" 100 ||
    fail "korvex-updater did not get past loading its language library: $(cat "$work/app.log")"

# The command-line front end falls back to English texts without a language library, so a
# Chinese text shows that it loaded the installed Chinese library. Once the installed libraries
# are gone neither program finds any: that text turns English and the window does not open.
mkdir -p "$work/no-card"
no_card() {
    LANGUAGE=zh_CN "$usr/bin/korvex-cli" --data-dir "$work/cli-data" --card "$work/no-card" \
        inventory 2>&1 || true
}
grep -q "未找到设备存储卡" <<<"$(no_card)" ||
    fail "installed korvex-cli did not use its Chinese library: $(no_card)"
mv "$usr/share/korvex-updater" "$work/libraries"
grep -q "No device memory card found" <<<"$(no_card)" ||
    fail "korvex-cli found language libraries outside the installation: $(no_card)"
if app_reaches_its_window "$work/app-data-without-libraries" 20; then
    fail "korvex-updater started without its language libraries"
fi

echo "installed and started from $usr"
