#!/usr/bin/env bash
# installer_test.sh <installer.exe> <zip> <third-party notices list>
# The installer under Wine, silently (/S), in a Wine prefix and temporary folder of its own:
#   - it installs what the zip holds, plus the uninstaller, into C:\Program Files\Zelmora Setup;
#   - the Start menu (all users) gets the program, the README and the uninstaller, and the
#     program's shortcut starts it;
#   - "Apps & features" gets its entry, with the publisher in Unicode;
#   - a second install upgrades in place;
#   - /D= installs into a folder whose name has blanks and Hungarian letters;
#   - every notice of the list is in the installed licenses/THIRD-PARTY-NOTICES.txt, word for
#     word, with the licences of Qt and Connector/C beside it;
#   - the uninstaller leaves the prefix's files and registry keys as they were before.
# Files and registry are checked, not exit codes. Environment: DISPLAY, and the toolchain folders
# ZELMORA_WINDOWS_QT and ZELMORA_WINDOWS_CONNECTOR_C, where the notices were kept.
set -euo pipefail
installer=$(realpath "$1")
zip=$(realpath "$2")
notices_list=$(realpath "$3")
: "${DISPLAY:?DISPLAY must name an X server}"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../../scripts/lib/wait-for.sh"

work=$(mktemp -d /tmp/zelmora-installer.XXXXXX)
# Wine keeps its server socket under TMPDIR; the menu builder stays off, so nothing lands on the
# machine's desktop menus.
export WINEPREFIX="$work/prefix" TMPDIR="$work/tmp" WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$TMPDIR"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
bash "$(dirname "$0")/../../scripts/windows/wine-prefix.sh"
cp "$installer" "$work/setup.exe"

drive="$WINEPREFIX/drive_c"
default_folder="$drive/Program Files/Zelmora Setup"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Zelmora Setup"
uninstall_key='Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Zelmora Setup'

settle() { wineserver -w; }  # the registry files are written when the Wine server ends
# The prefix as a list: every file under drive_c, and every registry key name. Left out: the
# temporary folder, where the uninstaller runs a copy of itself that Windows removes at the next
# start.
snapshot() {
    settle
    (cd "$drive" && find . -path ./users/root/Temp -prune -o -print | sort)
    sed -n 's/^\(\[[^]]*\]\).*/\1/p' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | sort
}
# The value of a string in the uninstall entry, as Wine's registry file writes it.
uninstall_value() {
    settle
    awk -v key="[$uninstall_key]" -v name="\"$1\"=" '
        index($0, key) == 1 {inside = 1; next}
        /^\[/ {inside = 0}
        inside && index($0, name) == 1 {print substr($0, length(name) + 1)}' "$WINEPREFIX/system.reg"
}
files_of() { (cd "$1" && find . -type f | sort); }

mkdir -p "$work/zip" && unzip -q "$zip" -d "$work/zip"
expected=$( (files_of "$work/zip/zelmora-setup-windows-x64"; echo ./Uninstall.exe) | sort)
mkdir -p "$drive/Programok"  # a folder of the user's, where the custom install goes
before=$(snapshot)

# Default folder.
wine "$work/setup.exe" /S
settle
[ "$(files_of "$default_folder")" = "$expected" ] \
    || fail "installed files differ from the zip's: $(diff <(echo "$expected") <(files_of "$default_folder"))"
for link in "Zelmora adatbázis létrehozása.lnk" "Olvass el (README).lnk" "Uninstall.lnk"; do
    [ -f "$menu/$link" ] || fail "no Start-menu entry $link: $(ls "$menu" 2>&1)"
done
# Wine writes the non-ASCII letters as \x escapes of their code points (é, ű).
[ "$(uninstall_value Publisher)" = '"P\xe9lda M\x171hely"' ] || fail "publisher is $(uninstall_value Publisher)"
[ "$(uninstall_value DisplayVersion)" = '"2.0"' ] || fail "version is $(uninstall_value DisplayVersion)"
[ "$(uninstall_value DisplayName)" = '"Zelmora Setup"' ] || fail "name is $(uninstall_value DisplayName)"
uninstall_value UninstallString | grep -q 'Program Files\\\\Zelmora Setup\\\\Uninstall.exe' \
    || fail "uninstall string is $(uninstall_value UninstallString)"
uninstall_value DisplayIcon | grep -q 'zelmora-setup.exe' || fail "icon is $(uninstall_value DisplayIcon)"
echo "installed: the zip's files and the uninstaller, three Start-menu entries, the Apps entry"

licenses="$default_folder/licenses"
for licence in Qt/LGPL-3.0-only.txt Qt/GPL-3.0-only.txt Connector-C/COPYING.LIB zelmora-setup-LICENSE.txt; do
    [ -s "$licenses/$licence" ] || fail "no licence $licence"
done
checked=0
while IFS='|' read -r component where source; do
    component=$(echo $component) where=$(echo $where) source=$(echo $source)
    case "$source" in
        qtbase:*) source="$ZELMORA_WINDOWS_QT/notices/${source#qtbase:}" ;;
        connector-c:*) source="$ZELMORA_WINDOWS_CONNECTOR_C/notices/${source#connector-c:}" ;;
        system:*) source="${source#system:}" ;;
    esac
    grep -Fxq "$component (in $where)" "$licenses/THIRD-PARTY-NOTICES.txt" || fail "no notice heading for $component"
    missing=$(grep -Fxv -f "$licenses/THIRD-PARTY-NOTICES.txt" "$source" | grep -v '^[[:space:]]*$' || true)
    [ -z "$missing" ] || fail "notice of $component incomplete: $(echo "$missing" | head -n3)"
    checked=$((checked + 1))
done < <(grep -v '^#' "$notices_list")
[ "$checked" -gt 0 ] || fail "no notices listed"
echo "licences: Qt's, Connector/C's and ours, and all $checked third-party notices"

# The program's shortcut starts it: its splash window comes up.
splash='^Bet.+lt.+s\.\.\.$'
wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Zelmora Setup\Zelmora adatbázis létrehozása.lnk' \
    || fail "the shortcut could not be opened"
wait_for 60 xdotool search --onlyvisible --name "$splash" || fail "the shortcut started no program"
wineserver -k
settle
echo "shortcut: the program starts"

# A second install over the first: the same files, one entry.
touch "$work/marker" && sleep 1
wine "$work/setup.exe" /S
settle
[ "$(files_of "$default_folder")" = "$expected" ] || fail "files differ after the upgrade"
# The installer keeps the files' build times; their change time is the install's.
[ -n "$(find "$default_folder/zelmora-setup.exe" -cnewer "$work/marker")" ] || fail "the upgrade did not replace the program"
[ "$(grep -c "^\[$uninstall_key\]" "$WINEPREFIX/system.reg")" -eq 1 ] || fail "not one uninstall entry"
echo "upgrade: in place"

# /D= (last and unquoted, as NSIS wants it): uninstalls the default one first, then installs there.
custom='C:\Programok\Zelmora Telepítés ő'
wine cmd /c "Z:${work//\//\\}\\setup.exe /S /D=$custom"
settle
custom_folder="$drive/Programok/Zelmora Telepítés ő"
[ "$(files_of "$custom_folder")" = "$expected" ] || fail "custom folder holds: $(ls -R "$drive/Programok" 2>&1 | head)"
[ ! -e "$default_folder" ] || fail "the default folder stays after installing elsewhere"
uninstall_value UninstallString | grep -q 'Zelmora Telep' || fail "uninstall string is $(uninstall_value UninstallString)"
echo "custom folder: installed into '$custom'"

# The uninstaller copies itself to %TEMP% and returns at once.
wine "$custom_folder/Uninstall.exe" /S
settle
# Wine itself may drop keys of its own meanwhile; what counts is what appeared.
left=$(comm -13 <(echo "$before") <(snapshot))
[ -z "$left" ] || fail "left behind: $left"
echo "uninstalled: the prefix's files and registry keys are as before"
