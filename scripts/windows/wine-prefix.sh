#!/usr/bin/env bash
# Makes the Wine prefix $WINEPREFIX for running the program, as the user who will use it (Wine
# refuses a prefix owned by someone else): without Mono and Gecko, and with windows that no
# window manager handles. Xvfb runs without one, and Wine would otherwise wait for it each time
# a window is hidden, and may leave a new modal window inactive.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
exec 9>"$WINEPREFIX/.lock"
flock 9
[ ! -f "$WINEPREFIX/.zelmora-ready" ] || exit 0
wineboot --init >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# The console settings' key that every Windows profile has; Wine's console host makes it only
# when it first opens a console (the installer's schtasks, say).
wine reg add 'HKCU\Console' /f >/dev/null 2>&1
wineserver --wait
touch "$WINEPREFIX/.zelmora-ready"
