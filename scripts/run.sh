#!/usr/bin/env bash
# Builds the program and starts it on the user's display, with the local server ensured.
# Runs as root (the server's local administrator logs in without a password); started by
# another user, it runs itself again through sudo, keeping the display.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "zelmora-setup needs a graphical session: no DISPLAY or WAYLAND_DISPLAY is set." >&2
    echo "Run this command from a desktop session (or start an X server and set DISPLAY)." >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR,ZELMORA_APP_PASSWORD \
        bash "$0" "$@"
fi

bash scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target zelmora-setup
exec build/app/zelmora-setup
