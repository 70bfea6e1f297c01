#!/usr/bin/env bash
# Builds the program and starts it on the user's display, with the local server ensured; with
# arguments it runs them as a command instead (scripts/run.sh --create), which needs no display.
# Runs as root (the server's local administrator logs in without a password); started by
# another user, it runs itself again through sudo, keeping the display.
set -euo pipefail

if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "zelmora-setup needs a graphical session: no DISPLAY or WAYLAND_DISPLAY is set." >&2
    echo "Run this command from a desktop session (or start an X server and set DISPLAY)," >&2
    echo "or give a command: bash scripts/run.sh --help" >&2
    exit 1
fi
source "$(dirname "$0")/lib/as-root.sh"
AS_ROOT_KEEP=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR,ZELMORA_APP_PASSWORD as_root "$@"
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/lib/compiler-cache.sh
cmake --preset default
if [ $# -gt 0 ]; then
    cmake --build build -j "$(nproc)" --target zelmora-setup-console
    exec build/app/zelmora-setup-console "$@"
fi
cmake --build build -j "$(nproc)" --target zelmora-setup
exec build/app/zelmora-setup
