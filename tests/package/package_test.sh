#!/usr/bin/env bash
# package_test.sh <build folder> <close_main_window driver>
set -euo pipefail
build=$1 driver=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
package=$(ls "$work"/out/zelmora-setup_*.deb)

# Exactly the executable, the desktop entry and the icon (folders aside).
files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf '%s\n' ./usr/bin/zelmora-setup \
    ./usr/share/applications/zelmora-setup.desktop \
    ./usr/share/icons/hicolor/scalable/apps/zelmora-setup.svg | sort)
[ "$files" = "$expected" ] || fail "package files differ:"$'\n'"$files"

depends=$(dpkg-deb -f "$package" Depends)
for needed in libmariadb3 fonts-liberation libqt6widgets6; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$package" Package)" = zelmora-setup ] || fail "package name"

dpkg-deb -x "$package" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/zelmora-setup.desktop"
grep -q '^Exec=zelmora-setup$' "$work/root/usr/share/applications/zelmora-setup.desktop" \
    || fail "desktop entry's Exec"

# The unpacked program starts, shows its main window after the splash, and ends when the
# window is closed.
output=$(ZELMORA_APP_PASSWORD= QT_QPA_PLATFORM=offscreen LD_PRELOAD="$driver" \
         timeout 60 "$work/root/usr/bin/zelmora-setup" 2>&1) || fail "exit code $?: $output"
grep -q '^main window shown: ' <<<"$output" || fail "main window not shown: $output"
echo "package ok: $(basename "$package")"
