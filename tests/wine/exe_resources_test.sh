#!/usr/bin/env bash
# exe_resources_test.sh <zelmora-setup.exe> <installer.exe>
# The exe's resources read back: the icon group IDI_ICON1 with its sizes, the Hungarian version
# block with its accented strings intact, and the application manifest; and the installer's own
# version block.
set -euo pipefail
exe=$1 installer=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

wrestool -l "$exe" >"$work/list"
grep -Eq -- "--type=14 --name='?IDI_ICON1'? " "$work/list" || fail "no icon group IDI_ICON1: $(cat "$work/list")"
# The group's directory: 6 bytes of header, then 14 bytes per image, the width first (0: 256).
sizes=$(wrestool -x --raw --type=14 "$exe" | od -An -tu1 -v -j6 -w14 | awk '{print ($1 == 0 ? 256 : $1)}' | tr '\n' ' ')
[ "$sizes" = "16 24 32 48 64 128 256 " ] || fail "icon sizes are $sizes"

# version_has <file> <text>...: the file's version block holds each text (UTF-16 in the file).
version_has() {
    local file=$1; shift
    wrestool -x --raw --type=16 "$file" | iconv -f UTF-16LE -t UTF-8 -c | tr '\000' '\n' >"$work/version"
    for text in "$@"; do
        grep -aFq "$text" "$work/version" || fail "$(basename "$file")'s version block lacks '$text'"
    done
}
version_has "$exe" 040E04B0 CompanyName "Példa Műhely" ProductName "Zelmora Setup" \
    FileDescription "Zelmora adatbázis létrehozása" FileVersion 2.0.0.0 ProductVersion \
    LegalCopyright "© 2026 Példa Műhely (MIT)"
version_has "$installer" CompanyName "Példa Műhely" ProductName "Zelmora Setup" ProductVersion 2.0.0.0

wrestool -x --raw --type=24 "$exe" >"$work/manifest"
for text in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' '>PerMonitorV2<' \
            '>UTF-8</activeCodePage>' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    grep -Fq "$text" "$work/manifest" || fail "manifest lacks $text"
done
echo "resources: icon $sizes, Hungarian version block, manifest; the installer's version block"
