#!/usr/bin/env bash
# qt_texts_test.sh <zip> <qt_texts_test.exe> <Qt6Test.dll>
# Qt's own texts in Hungarian in the zip's layout: the widget test of Qt's texts, put beside
# zelmora-setup.exe with the Qt Test DLL it needs, finds translations/qtbase_hu.qm as the program
# does (Qt looks beside the exe when its DLLs are there too), and the text fields' menu is
# Hungarian. The file dialog is Windows' own there, in Windows' language, so its rows stay out.
set -euo pipefail
zip=$(realpath "$1") test_program=$(realpath "$2") qt_test_dll=$(realpath "$3")
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/zelmora-qt-texts.XXXXXX)
export WINEPREFIX="$work/prefix" TMPDIR="$work/tmp" LANG=C.UTF-8
mkdir -p "$TMPDIR"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

unzip -q "$zip" -d "$work"
app="$work/zelmora-setup-windows-x64"
[ -f "$app/translations/qtbase_hu.qm" ] || fail "the zip holds no translations/qtbase_hu.qm"
cp "$test_program" "$qt_test_dll" "$app/"
bash "$(dirname "$0")/../../scripts/windows/wine-run.sh" "$app/$(basename "$test_program")" \
    aTextFieldsMenuIsHungarian -o "$work/report.txt,txt"
