#!/usr/bin/env bash
# installer_test.sh <installer.exe> <zip> <third-party notices list> <generated NSIS script>
# The installer under Wine, silently (/S), in a Wine prefix and temporary folder of its own:
#   - it installs what the zip holds, plus the uninstaller, into C:\Program Files\Zelmora Setup;
#     both hold the console program zelmora-setup-console.exe beside zelmora-setup.exe, a
#     console-subsystem exe with the same DLLs;
#   - the Start menu (all users) gets the program, the README and the uninstaller under their
#     Hungarian names, and the program's shortcut starts it; the silent install starts nothing;
#   - "Apps & features" gets its entry, with its Hungarian name and the publisher in Unicode;
#   - README.txt is Hungarian, in UTF-8 with a byte-order mark and CR LF line ends;
#   - the installer's own texts exist in Hungarian and English, and its finish page has a ticked
#     box that starts the program installed;
#   - a second install upgrades in place;
#   - /D= installs into a folder whose name has blanks and Hungarian letters;
#   - the NSIS script installs under the 64-bit program folder (Wine shows the 32-bit one at
#     the same place, so only the script tells them apart);
#   - every notice of the list is in the installed licenses/THIRD-PARTY-NOTICES.txt, word for
#     word, with the licences of Qt and Connector/C beside it; and, independently of that list,
#     a notice for each component that Qt's configure summary reports as bundled, and for those
#     of Connector/C and the MinGW runtime;
#   - the uninstaller leaves the prefix's files and registry keys as they were before.
# Files and registry are checked, not exit codes. Environment: DISPLAY, and the toolchain folders
# ZELMORA_WINDOWS_QT and ZELMORA_WINDOWS_CONNECTOR_C, where the notices were kept.
set -euo pipefail
installer=$(realpath "$1")
zip=$(realpath "$2")
notices_list=$(realpath "$3")
nsis_script=$(realpath "$4")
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
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Zelmora"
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

grep -qx '  InstallDir "$PROGRAMFILES64\\Zelmora Setup"' "$nsis_script" \
    || fail "the installer's folder is $(grep -m1 InstallDir "$nsis_script")"
# CPack's own texts, as language strings: Hungarian (1038) and English (1033).
for text in ZelmoraAlreadyInstalled ZelmoraUninstallFailed ZelmoraRunProgram; do
    for language in 1038 1033; do
        grep -q "^LangString $text $language " "$nsis_script" || fail "no $text for language $language"
    done
done
grep -q 'is already installed\|"Uninstall failed' <(grep -v '^LangString' "$nsis_script") \
    && fail "the installer still has CPack's English-only texts"

mkdir -p "$work/zip" && unzip -q "$zip" -d "$work/zip"
expected=$( (files_of "$work/zip/zelmora-setup-windows-x64"; echo ./Uninstall.exe) | sort)
# The two programs side by side: the windowed one (subsystem 2, GUI) and the console one (3, CUI),
# so that cmd waits for the console one and passes on its exit code and output.
subsystem() { od -An -tu2 -j $(( $(od -An -tu4 -j 60 -N4 "$1") + 92 )) -N2 "$1" | tr -d ' '; }
for program in zelmora-setup.exe zelmora-setup-console.exe; do
    grep -qx "./$program" <<<"$expected" || fail "the zip holds no $program: $expected"
done
[ "$(subsystem "$work/zip/zelmora-setup-windows-x64/zelmora-setup.exe")" = 2 ] || fail "zelmora-setup.exe is not a windowed program"
[ "$(subsystem "$work/zip/zelmora-setup-windows-x64/zelmora-setup-console.exe")" = 3 ] \
    || fail "zelmora-setup-console.exe is not a console program"
mkdir -p "$drive/Programok"  # a folder of the user's, where the custom install goes
before=$(snapshot)

# Default folder.
wine "$work/setup.exe" /S
if pgrep -f 'zelmora-setup\.exe' >/dev/null; then fail "the silent install started the program"; fi
settle
[ "$(files_of "$default_folder")" = "$expected" ] \
    || fail "installed files differ from the zip's: $(diff <(echo "$expected") <(files_of "$default_folder"))"
[ "$(cd "$menu" && ls | sort)" = "$(printf '%s\n' "Eltávolítás.lnk" "Olvass el.lnk" "Zelmora adatbázis létrehozása.lnk")" ] \
    || fail "Start-menu entries: $(ls "$menu" 2>&1)"
readme="$default_folder/README.txt"
[ "$(head -c3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README.txt has no UTF-8 byte-order mark"
iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null || fail "README.txt is not UTF-8"
[ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
for text in "Mi kell hozzá a számítógépen?" "Bejelentkezés a szerverre" "A zelmora felhasználó jelszava" \
            "Licencek és források"; do
    grep -qF "$text" "$readme" || fail "README.txt lacks \"$text\""
done
# Wine writes the non-ASCII letters as \x escapes of their code points (é, ű).
[ "$(uninstall_value Publisher)" = '"P\xe9lda M\x171hely"' ] || fail "publisher is $(uninstall_value Publisher)"
[ "$(uninstall_value DisplayVersion)" = '"2.0"' ] || fail "version is $(uninstall_value DisplayVersion)"
[ "$(uninstall_value DisplayName)" = '"Zelmora adatb\xe1zis l\xe9trehoz\xe1sa"' ] || fail "name is $(uninstall_value DisplayName)"
uninstall_value UninstallString | grep -q 'Program Files\\\\Zelmora Setup\\\\Uninstall.exe' \
    || fail "uninstall string is $(uninstall_value UninstallString)"
uninstall_value DisplayIcon | grep -q 'zelmora-setup.exe' || fail "icon is $(uninstall_value DisplayIcon)"
# The finish page's ticked box starts the program just installed: defined before the page.
finish_run=$(awk '/^[ \t]*!define MUI_FINISHPAGE_RUN /{run = $0} /!insertmacro MUI_PAGE_FINISH/{print run; exit}' \
                 "$nsis_script" | sed -n 's/.*MUI_FINISHPAGE_RUN "\(.*\)"$/\1/p')
[[ "$finish_run" == '$INSTDIR\'* ]] || fail "the finish page starts no installed program: '$finish_run'"
finish_program="$default_folder/$(tr '\\' / <<<"${finish_run#\$INSTDIR\\}")"
[ "$(realpath -m "$finish_program")" = "$(realpath "$default_folder/zelmora-setup.exe")" ] \
    || fail "the finish page would start $finish_run"
grep -q 'MUI_FINISHPAGE_RUN_NOTCHECKED' "$nsis_script" && fail "the finish page's start box is not ticked"
echo "installed: the zip's files (zelmora-setup.exe and zelmora-setup-console.exe among them) and the uninstaller, three Hungarian Start-menu entries, README.txt in Hungarian, the Apps entry"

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

# Written here, not read from the list: what Qt's configure summary reports as bundled ("Using
# system X ... no") must have its notice, and every bundled component must be known here.
declare -A qt_bundled_notice=(
    [zlib]="zlib (in Qt6Core.dll)"
    [DoubleConversion]="double-conversion (in Qt6Core.dll)"
    [PCRE2]="PCRE2 (in Qt6Core.dll)"
    [FreeType]="FreeType 2 (also Qt's gray raster) (in Qt6Gui.dll)"
    [HarfBuzz]="HarfBuzz (in Qt6Gui.dll)"
    [libpng]="libpng (in Qt6Gui.dll)"
    [libmd4c]="MD4C (in Qt6Gui.dll)"
    [libb2]=""    # BLAKE2, CC0 or Apache 2.0: taken as CC0, which asks for no notice
    [libjpeg]=""  # only in the JPEG image plugin, which is not shipped
)
summary="$ZELMORA_WINDOWS_QT/config.summary"
[ -s "$summary" ] || fail "no configure summary in $ZELMORA_WINDOWS_QT"
bundled=$(sed -n 's/^ *Using system \([^ ]*\) \.* no$/\1/p' "$summary")
[ -n "$bundled" ] || fail "the configure summary lists nothing bundled"
for component in $bundled; do
    [ -n "${qt_bundled_notice[$component]+known}" ] || fail "Qt bundles $component, which this test does not know"
    heading=${qt_bundled_notice[$component]}
    [ -z "$heading" ] || grep -Fxq "$heading" "$licenses/THIRD-PARTY-NOTICES.txt" \
        || fail "no notice for $component, which Qt bundles"
done
for heading in "David M. Gay's dtoa (in libmariadb.dll)" "MariaDB dynamic columns (in libmariadb.dll)" \
               "zlib (in libmariadb.dll)" "MinGW-w64 runtime and winpthreads (in libwinpthread-1.dll, every exe and DLL)" \
               "GCC runtime libraries with the GCC Runtime Library Exception (in libstdc++-6.dll, libgcc_s_seh-1.dll)"; do
    grep -Fxq "$heading" "$licenses/THIRD-PARTY-NOTICES.txt" || fail "no notice: $heading"
done
echo "licences: Qt's, Connector/C's and ours, all $checked third-party notices, each bundled component's"

# The program's shortcut starts it: its splash window comes up.
splash='^Bet.+lt.+s\.\.\.$'
wine start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Zelmora\Zelmora adatbázis létrehozása.lnk' \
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
