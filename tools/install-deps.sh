#!/usr/bin/env bash
# Installs every Debian package needed to build, test, benchmark and run Korvex Updater.
# Idempotent: when everything is present it installs nothing and touches no network.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config git
    # engine libraries
    zlib1g-dev libdeflate-dev libspng-dev libcurl4-openssl-dev
    # pages and widgets
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
    # tools: reference update server, package builder, option parsing, images of the
    # language libraries
    libmicrohttpd-dev libzip-dev libcli11-dev qt6-svg-dev
    # korvex-cli --json writes, and its tests parse, JSON
    nlohmann-json3-dev
    # tests, fuzzing, sanitizers
    libgtest-dev libgmock-dev clang libclang-rt-14-dev
    zip unzip libarchive-tools python3
    # the system's trust store for https servers; test certificates for the TLS tests
    ca-certificates openssl
    # the installation test validates the AppStream metadata and the desktop entry
    appstream desktop-file-utils
    # the standard resource compiler and linker, to check that their libraries load like ours
    llvm lld
    # manual pages from the programs' --help; the package test builds the Debian package
    # (dpkg-shlibdeps, and file, which CPack uses to find the programs) and checks it
    help2man dpkg-dev file lintian
    # benchmarks
    libbenchmark-dev hyperfine time curl
    # a real window without a display, and fonts that draw Chinese text
    xvfb xauth x11-apps fonts-wqy-microhei fonts-dejavu-core
    # screenshots of that window (tools/screenshot.sh): capture, clicks
    imagemagick xdotool x11-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
