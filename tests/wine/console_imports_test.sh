#!/usr/bin/env bash
# console_imports_test.sh <zelmora-setup-console.exe>
# The console program imports Qt Core and none of the window system's Qt libraries, so that a
# command loads no more than it needs.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
imports=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
grep -qx 'Qt6Core.dll' <<<"$imports" || fail "no Qt6Core.dll among the imports: $imports"
! grep -Eqx 'Qt6(Widgets|Gui)\.dll' <<<"$imports" || fail "Qt Widgets or Qt Gui among the imports: $imports"
echo "console program imports:" $imports
