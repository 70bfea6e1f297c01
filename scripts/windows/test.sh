#!/usr/bin/env bash
# Builds the Windows program (scripts/windows/build.sh) and runs its tests under Wine on a
# private Xvfb display: the cross-compiled tests that need no server tools, and the zipped
# program end to end against the local server, with the Linux build as its reference.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || exec sudo bash "$0" "$@"

bash scripts/windows/build.sh
bash scripts/setup.sh
bash scripts/install-packages.sh wine wine64 xvfb xdotool unzip

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target create_sequence_tool

# The end-to-end test runs the program as another Unix user, so the display admits everyone
# local; it is this script's own and ends with it.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
created_socket_folder=no
[ -e /tmp/.X11-unix ] || created_socket_folder=yes
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp -ac >/dev/null 2>&1 &
xvfb=$!
# Wine's server folders and other temporary files stay in a folder of this run's own.
TMPDIR=$(mktemp -d /tmp/zelmora-windows-tests.XXXXXX)
export TMPDIR
finish() {
    WINEPREFIX="$PWD/build-windows/wine-prefix" wineserver -k 2>/dev/null || true
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    [ "$created_socket_folder" = no ] || rmdir /tmp/.X11-unix 2>/dev/null || true
    rm -rf "$TMPDIR"
}
trap finish EXIT
export DISPLAY=":$display"
for _ in $(seq 1 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done

ZELMORA_REFERENCE_TOOL="$PWD/build/bench/create_sequence_tool" \
    ctest --test-dir build-windows --output-on-failure
