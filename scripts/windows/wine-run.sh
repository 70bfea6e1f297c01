#!/usr/bin/env bash
# wine-run.sh [--dll-folder <folder>]... <program.exe> [argument]...
# Runs a Windows program of the build under Wine on $DISPLAY and returns its exit status. The
# DLL folders go on Wine's search path; the Wine prefix is $WINEPREFIX, made on first use (see
# wine-prefix.sh).
# Qt Test writes nothing to a pipe under Wine: when the arguments name a report file
# ("-o <file>,txt"), the report is printed once the program has ended.
set -uo pipefail

dll_folders=()
while [ "${1:-}" = --dll-folder ]; do dll_folders+=("$2"); shift 2; done
[ $# -ge 1 ] || { echo "usage: $0 [--dll-folder <folder>]... <program.exe> [argument]..." >&2; exit 2; }

: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all}
winepath=""
for folder in "${dll_folders[@]}"; do winepath+="Z:${folder//\//\\};"; done
export WINEPATH="$winepath"

[ -f "$WINEPREFIX/.zelmora-ready" ] || bash "$(dirname "$0")/wine-prefix.sh"

report=""
previous=""
for argument in "$@"; do
    [ "$previous" = -o ] && [[ "$argument" == *,txt ]] && report=${argument%,txt}
    previous=$argument
done
[ -z "$report" ] || rm -f "$report"

wine "$@"
status=$?
[ -z "$report" ] || cat "$report" 2>/dev/null
exit "$status"
