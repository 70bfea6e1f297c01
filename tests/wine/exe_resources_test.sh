#!/usr/bin/env bash
# exe_resources_test.sh <zelmora-setup.exe>
# The exe's resources read back: the icon group IDI_ICON1 with its sizes, the Hungarian version
# block with its accented strings intact, and the application manifest.
set -euo pipefail
exe=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wrestool -l "$exe" >"$work/list"
grep -q -- '--type=14 --name=IDI_ICON1' "$work/list" || fail "no icon group IDI_ICON1: $(cat "$work/list")"
wrestool -x --type=14 --name=IDI_ICON1 -o "$work/icon.ico" "$exe"
sizes=$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')
[ "$sizes" = "16 24 32 48 64 128 256 " ] || fail "icon sizes are $sizes"

wrestool -x --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]\n' '\n' >"$work/version"
for text in 040E04B0 CompanyName "Példa Műhely" ProductName "Zelmora Setup" \
            FileDescription "Zelmora adatbázis létrehozása" FileVersion 2.0.0.0 ProductVersion \
            LegalCopyright "© 2026 Példa Műhely (MIT)"; do
    grep -Fxq "$text" "$work/version" || fail "version block lacks '$text': $(grep -v '^$' "$work/version" | tr '\n' '|')"
done

wrestool -x --type=24 "$exe" >"$work/manifest"
for text in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>PerMonitorV2<' \
            '>UTF-8</activeCodePage>' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    grep -Fq "$text" "$work/manifest" || fail "manifest lacks $text"
done
echo "resources: icon $sizes, Hungarian version block, manifest"
