#!/usr/bin/env bash
# Makes the Debian package of a build with cpack and checks it: it holds exactly the files
# `cmake --install` lays out under /usr, names the libraries the programs link as
# dependencies, its unpacked programs start from the unpacked tree, and lintian finds no
# error in it.
#
# Usage: package_test.sh <build folder> <cmake> <cpack>
set -euo pipefail

build=$1
cmake=$2
cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

# The package holds what an installation into /usr holds, no more and no less.
DESTDIR=$work/installed "$cmake" --install "$build" --prefix /usr >/dev/null
dpkg-deb -x "$deb" "$work/root"
listing() { (cd "$1" && find . -type f | sort); }
if ! diff <(listing "$work/installed") <(listing "$work/root") >"$work/files.diff"; then
    fail "the package and the installation differ (< installed, > packaged):
$(cat "$work/files.diff")"
fi

# dpkg-shlibdeps found the libraries of the engine, the Qt front end and the tools.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libcurl4 zlib1g libdeflate0 libspng0 libqt6widgets6 libmicrohttpd12 \
    libzip4; do
    grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

usr=$work/root/usr
version=$(dpkg-deb -f "$deb" Version)
cli=$("$usr/bin/korvex-cli" --version) || fail "the unpacked korvex-cli --version failed"
[ "$cli" = "korvex-cli $version" ] || fail "korvex-cli --version says '$cli', the package $version"
app=$(QT_QPA_PLATFORM=offscreen "$usr/bin/korvex-updater" --version 2>/dev/null) ||
    fail "the unpacked korvex-updater --version failed"
[ "$app" = "korvex-updater $version" ] ||
    fail "korvex-updater --version says '$app', the package $version"

if command -v lintian >/dev/null; then
    lintian "$deb" >"$work/lintian.log" 2>&1 || true
    if grep -q '^E:' "$work/lintian.log"; then
        fail "lintian reports errors: $(cat "$work/lintian.log")"
    fi
fi

echo "packaged $(basename "$deb"), unpacked and started"
