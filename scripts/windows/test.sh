#!/usr/bin/env bash
# Builds the Windows program (scripts/windows/build.sh) and runs its tests under Wine on a
# private Xvfb display: the cross-compiled tests that need no server tools, the exe's resources,
# the installer, and the installed program end to end against the local server and against
# MySQL 9.7 from a chroot (scripts/server-chroot.sh), with the Linux build as its reference, and
# the move from the Windows program on MySQL 9.7 to the Linux program on MariaDB 11.8.
# Arguments go on to ctest, e.g. `-R windows_end_to_end_mysql` for one test.
set -euo pipefail
source "$(dirname "$0")/../lib/as-root.sh"
as_root "$@"
cd "$(dirname "$0")/../.."

bash scripts/windows/build.sh
bash scripts/setup.sh
bash scripts/windows/packages.sh

source scripts/lib/compiler-cache.sh
cmake --preset default >/dev/null
cmake --build build --target create_sequence_tool zelmora-setup

# Wine's server folders and other temporary files stay in a folder of this run's own.
TMPDIR=$(mktemp -d /tmp/zelmora-windows-tests.XXXXXX)
export TMPDIR
source scripts/lib/wait-for.sh
source scripts/lib/xvfb.sh
finish() {
    WINEPREFIX="$PWD/build-windows/wine-prefix" wineserver -k 2>/dev/null || true
    [ -z "${xvfb_pid:-}" ] || { kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true; }
    rm -rf "$TMPDIR"
}
trap finish EXIT
# The end-to-end test runs the program as other Unix users, so the display admits everyone
# local; it is this script's own and ends with it. Its keymap is Hungarian, so that xdotool
# finds ő and ű on keys of their own, as Wine needs (tests/wine/program-under-wine.sh); no
# reset when the last client leaves, which would bring back the default keymap.
start_xvfb -screen 0 1280x1024x24 -nolisten tcp -ac -noreset
setxkbmap -layout hu

# Tests without a window run beside those with one: each has its own Wine prefix, Unix user and
# network namespace, and a RESOURCE_LOCK for what they share (tests/wine/CMakeLists.txt).
ZELMORA_REFERENCE_TOOL="$PWD/build/bench/create_sequence_tool" ZELMORA_LINUX_PROGRAM="$PWD/build/app/zelmora-setup" \
    ctest --test-dir build-windows --output-on-failure --parallel "$(nproc)" "$@"
