#!/usr/bin/env bash
# desktop_launch_test.sh <build folder>
# The installed package started from its menu entry by an unprivileged account (nobody):
#   - with polkit granting the action, the program runs as root and its main window comes up
#     without the connection-failure box, so the login as root worked;
#   - with polkit refusing it, the launcher returns pkexec's 127 and no program starts;
#   - run by root, the launcher starts the program itself, with no polkit to ask.
# The system bus and polkitd are this test's own, in a private mount namespace: /run/dbus and
# /etc/polkit-1/rules.d are tmpfs there, so nothing of them stays behind. The package is removed
# again when it was not installed before, and every process started here is ended by PID.
set -euo pipefail
build=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "desktop_launch: needs root" >&2; exit 1; }
if [ -z "${ZELMORA_LAUNCH_NAMESPACE:-}" ]; then
    exec unshare --mount --propagation private env ZELMORA_LAUNCH_NAMESPACE=1 bash "$0" "$@"
fi

action=example.pelda-muhely.zelmora-setup
account=nobody
work="$build/desktop-launch"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

pids=()
created=()       # files and folders this test made outside the build folder
empty_folders=() # shared folders it made, removed when nobody else put anything there
was_installed=no
dpkg-query -W -f='${Status}' zelmora-setup 2>/dev/null | grep -q 'install ok installed' && was_installed=yes
cleanup() {
    for (( i=${#pids[@]}-1; i>=0; i-- )); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    umount /run/dbus /etc/polkit-1/rules.d 2>/dev/null || true
    for path in "${created[@]}"; do rm -rf "$path"; done
    for folder in "${empty_folders[@]}"; do rmdir "$folder" 2>/dev/null || true; done
    if [ "$was_installed" = no ]; then
        dpkg --purge zelmora-setup >/dev/null 2>&1 || echo "desktop_launch: could not remove the package" >&2
    fi
}
trap cleanup EXIT

start() {  # start <command...>: in the background, remembered for the clean-up
    "$@" &
    pids+=($!)
}

source "$(dirname "$0")/../../scripts/lib/wait-for.sh"

remember_if_new() { [ -e "$1" ] || created+=("$1"); }
remember_if_new_folder() { [ -e "$1" ] || empty_folders+=("$1"); }

# The package, installed as a user would.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
package=$(ls "$work"/out/zelmora-setup_*.deb)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" >/dev/null
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/zelmora-setup.desktop)
[ -n "$exec_line" ] || fail "no Exec line"

# The program as root writes Qt's runtime folder, since pkexec passes no XDG_RUNTIME_DIR.
remember_if_new /tmp/runtime-root
remember_if_new_folder /run/dbus
remember_if_new_folder /tmp/.X11-unix
mkdir -p /run/dbus
mount -t tmpfs -o mode=0755 zelmora-dbus /run/dbus
mount -t tmpfs -o mode=0755 zelmora-polkit /etc/polkit-1/rules.d

start dbus-daemon --system --nofork --nopidfile
wait_for 10 test -S /run/dbus/system_bus_socket || fail "system bus did not start"

polkitd_pid=
start_polkit_with() {  # start_polkit_with <YES|NO>: the answer for $account
    if [ -n "$polkitd_pid" ]; then kill "$polkitd_pid"; wait "$polkitd_pid" 2>/dev/null || true; fi
    cat >/etc/polkit-1/rules.d/10-zelmora-test.rules <<RULES
polkit.addRule(function(action, subject) {
    if (action.id == "$action" && subject.user == "$account")
        return polkit.Result.$1;
});
RULES
    start /usr/lib/polkit-1/polkitd --no-debug
    polkitd_pid=$!
    wait_for 15 bash -c "dbus-send --system --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 \
        | grep -q 'boolean true'" || fail "polkitd did not come up"
}

display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
start Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -ac
export DISPLAY=":$display"
wait_for 10 xdotool getmouselocation || fail "Xvfb did not start"

launch_as_account() {  # the menu entry's command, as a desktop would run it for the account
    setpriv --reuid="$account" --regid=nogroup --clear-groups \
        env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/ SHELL=/bin/sh LANG=C.UTF-8 DISPLAY="$DISPLAY" \
        sh -c "$exec_line" >"$work/launch.log" 2>&1
}

# Granted: the program as root, its main window up, no connection-failure box.
start_polkit_with YES
launch_as_account &
launcher=$!
pids+=("$launcher")
wait_for 20 pgrep -x zelmora-setup || fail "no program process: $(cat "$work/launch.log")"
program=$(pgrep -x zelmora-setup | head -n1)
pids+=("$program")
uids=$(awk '/^Uid:/ {print $2, $3, $4, $5}' "/proc/$program/status")
[ "$uids" = "0 0 0 0" ] || fail "program runs with uids $uids"
parent=$(ps -o ppid= -p "$program" | tr -d ' ')
grep -q zelmora-setup-launcher "/proc/$parent/cmdline" || fail "program's parent is not the launcher"
main_window='^ {26}P.+lda M.+hely$'  # the main window's caption, in any locale's letters
wait_for 30 xdotool search --onlyvisible --name "$main_window" || fail "main window did not appear"
if xdotool search --name '^Confirm$' >/dev/null 2>&1; then fail "the login as root failed"; fi
echo "granted: program $program runs as root, main window shown"
kill "$program"
wait "$launcher" 2>/dev/null || true

# Refused: pkexec's 127 through the launcher, and no program.
start_polkit_with NO
status=0
launch_as_account || status=$?
[ "$status" -eq 127 ] || fail "refused launch returned $status: $(cat "$work/launch.log")"
grep -q 'Not authorized' "$work/launch.log" || fail "pkexec said: $(cat "$work/launch.log")"
if pgrep -x zelmora-setup >/dev/null; then fail "a program process runs after a refusal"; fi
echo "refused: launcher returned 127, no program"

# Root: no pkexec, so it works with polkitd gone.
kill "$polkitd_pid"
wait "$polkitd_pid" 2>/dev/null || true
sh -c "$exec_line" >"$work/launch.log" 2>&1 &
launcher=$!
pids+=("$launcher")
wait_for 30 xdotool search --onlyvisible --name "$main_window" \
    || fail "root's launch showed no main window: $(cat "$work/launch.log")"
program=$(pgrep -x zelmora-setup | head -n1)
pids+=("$program")
kill "$program"
wait "$launcher" 2>/dev/null || true
echo "root: the launcher started the program directly"
