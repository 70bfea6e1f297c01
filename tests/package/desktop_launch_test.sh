#!/usr/bin/env bash
# desktop_launch_test.sh <build folder>
# The installed package started as users start it, on real display servers run headless:
#   - from the menu entry (its Exec line, run by an unprivileged account from a parent that
#     exits at once, as a desktop does) in a GNOME-style mutter session (Xwayland with an
#     authority cookie), in a weston session (Xwayland without one) and on plain X11 (Xvfb):
#     polkit grants, the program runs as root and its main window comes up without the
#     connection-failure box; the command runs `xhost +SI:localuser:root` (an xhost on PATH
#     records it) only where Xwayland has no cookie and the user has not admitted root already;
#     afterwards no root grant is left in xhost, a grant the user made beforehand is still there,
#     and no process of the launch remains, also when the command is interrupted by HUP, INT or
#     TERM;
#   - typed by the account on X11: granted, the program as root; refused, pkexec's 127 and
#     nothing starts;
#   - typed by root: the program is the command's own process, with no pkexec between;
#   - typed by root on a text console (no display, no session): --create and --remove run;
#     the account's --help needs no polkit;
#   - with dbus-x11 installed, no session bus that the program caused outlives it.
# The system bus and polkitd are this test's own, in a private mount namespace with its own
# X socket folder, /run/dbus, /etc/polkit-1/rules.d and a scratch folder for the account. What
# the display servers and the program leave in /tmp is removed, the package too when it was not
# installed before, and every process started here is ended by PID.
set -euo pipefail
build=$(cd "$1" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "desktop_launch: needs root" >&2; exit 1; }
if [ -z "${ZELMORA_LAUNCH_NAMESPACE:-}" ]; then
    exec unshare --mount --propagation private env ZELMORA_LAUNCH_NAMESPACE=1 bash "$0" "$@"
fi
source "$(dirname "$0")/../../scripts/lib/wait-for.sh"

action=example.pelda-muhely.zelmora-setup
account=nobody
program_path=/usr/libexec/zelmora-setup/zelmora-setup
work="$build/desktop-launch"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

groups=()        # process groups started here, ended as a whole
pids=()
scratch=
tmp_before=$(ls -A /tmp)  # the X servers' lock files and root's Qt runtime folder that appear
                          # there are removed at the end
was_installed=no
dpkg-query -W -f='${Status}' zelmora-setup 2>/dev/null | grep -q 'install ok installed' && was_installed=yes
cleanup() {
    for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
    for (( i=${#pids[@]}-1; i>=0; i-- )); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    umount /run/dbus /etc/polkit-1/rules.d /tmp/.X11-unix "$scratch" 2>/dev/null || true
    rmdir "$scratch" 2>/dev/null || true
    local entry
    for entry in $(comm -13 <(echo "$tmp_before") <(ls -A /tmp)); do
        case "$entry" in
            .X[0-9]*-lock|runtime-root) rm -rf "/tmp/${entry:?}" ;;
            .X11-unix) rmdir /tmp/.X11-unix 2>/dev/null || true ;;
        esac
    done
    if [ "$was_installed" = no ]; then
        dpkg --purge zelmora-setup >/dev/null 2>&1 || echo "desktop_launch: could not remove the package" >&2
    fi
}
trap cleanup EXIT

# The package, installed as a user would.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
package=$(ls "$work"/out/zelmora-setup_*.deb)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" >/dev/null
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/zelmora-setup.desktop)
[ -n "$exec_line" ] || fail "no Exec line"

# X sockets in a folder of this namespace's own; their lock files stay in the shared /tmp, so
# the servers pick display numbers that nobody else uses.
mkdir -p -m 1777 /tmp/.X11-unix
mount -t tmpfs -o mode=1777 zelmora-x11 /tmp/.X11-unix
scratch=$(mktemp -d /run/zelmora-launch.XXXXXX)
mount -t tmpfs -o mode=0755 zelmora-scratch "$scratch"
mkdir -p /run/dbus
mount -t tmpfs -o mode=0755 zelmora-dbus /run/dbus
mount -t tmpfs -o mode=0755 zelmora-polkit /etc/polkit-1/rules.d
home=$scratch/home runtime=$scratch/runtime
install -d -o "$account" -m 0755 "$home"
install -d -o "$account" -m 0700 "$runtime"
notes=$scratch/notes  # files written by the account's processes
install -d -o "$account" -m 0755 "$notes"
# An xhost ahead of the real one on the account's PATH that records how it was called.
install -d -m 0755 "$scratch/bin"
install -o "$account" -m 0644 /dev/null "$notes/xhost.calls"
cat >"$scratch/bin/xhost" <<XHOST
#!/bin/sh
echo "\$*" >>'$notes/xhost.calls'
exec /usr/bin/xhost "\$@"
XHOST
chmod 0755 "$scratch/bin/xhost"

dbus-daemon --system --nofork --nopidfile &
system_bus=$!
pids+=("$system_bus")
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
    /usr/lib/polkit-1/polkitd --no-debug &
    polkitd_pid=$!
    pids+=("$polkitd_pid")
    wait_for 15 bash -c "dbus-send --system --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 \
        | grep -q 'boolean true'" || fail "polkitd did not come up"
}

# The session: its environment, as the account's desktop would give it to a launched command.
session_env=()
as_account() {
    setpriv --reuid="$account" --regid=nogroup --clear-groups \
        env -i PATH="$scratch/bin:/usr/local/bin:/usr/bin:/bin" HOME="$home" SHELL=/bin/sh LANG=C.UTF-8 \
        XDG_RUNTIME_DIR="$runtime" "${session_env[@]}" "$@"
}
# Root's view of the session's X server, for looking at windows.
as_root_on_display() { env "${session_env[@]}" "$@"; }
main_window='^ {26}P.+lda M.+hely$'  # the main window's caption, in any locale's letters

sockets_before_session=
start_session() {  # start_session mutter|weston|x11: sets session_env
    local kind=$1 before
    before=$(ls /tmp/.X11-unix)
    sockets_before_session=$before
    case "$kind" in
        mutter)
            session_env=()
            setsid setpriv --reuid="$account" --regid=nogroup --clear-groups \
                env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime" \
                dbus-run-session -- mutter --headless --wayland --virtual-monitor 1024x768 \
                -- sh -c "env >'$notes/mutter.env'; exec sleep infinity" >"$work/mutter.log" 2>&1 &
            groups+=($!)
            wait_for 30 test -s "$notes/mutter.env" || fail "mutter did not start: $(tail -n5 "$work/mutter.log")"
            mapfile -t session_env < <(grep -E '^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY|DBUS_SESSION_BUS_ADDRESS)=' "$notes/mutter.env")
            ;;
        weston)
            setsid setpriv --reuid="$account" --regid=nogroup --clear-groups \
                env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime" \
                weston --backend=headless-backend.so --xwayland --socket=wayland-zelmora \
                >"$work/weston.log" 2>&1 &
            groups+=($!)
            wait_for 30 bash -c "[ \"\$(ls /tmp/.X11-unix)\" != '$before' ]" || fail "weston's X server did not start"
            local socket; socket=$(comm -13 <(echo "$before") <(ls /tmp/.X11-unix) | head -n1)
            session_env=(WAYLAND_DISPLAY=wayland-zelmora "DISPLAY=:${socket#X}")
            ;;
        x11)
            setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$work/xvfb.display" >/dev/null 2>&1 &
            groups+=($!)
            wait_for 30 test -s "$work/xvfb.display" || fail "Xvfb did not start"
            session_env=("DISPLAY=:$(head -n1 "$work/xvfb.display")")
            ;;
    esac
    wait_for 30 as_account xhost || fail "$kind: the account cannot use its display"
}
# Ends every process of the session (setsid made it a session of its own) and removes the X
# socket and lock file its X server may leave, so the next session's X server cannot meet them.
end_session() {
    local session=${groups[-1]} socket
    kill -- "-$session" 2>/dev/null || true
    pkill -s "$session" 2>/dev/null || true
    wait_for 20 bash -c "! pgrep -s $session >/dev/null" || pkill -KILL -s "$session" || true
    wait_for 10 bash -c "! pgrep -s $session >/dev/null" || fail "the session's processes do not end"
    unset 'groups[-1]'
    for socket in $(comm -13 <(echo "$sockets_before_session") <(ls /tmp/.X11-unix)); do
        rm -f "/tmp/.X11-unix/${socket:?}" "/tmp/.${socket}-lock"
    done
}

root_grant() { as_account xhost | grep -cx 'SI:localuser:root' || true; }
system_bus=
session_buses() { pgrep -u 0 -x 'dbus-daemon|dbus-launch' | grep -vx "${system_bus:-none}" | sort || true; }
descendants() {  # descendants <pid>: the process and every process below it
    echo "$1"
    local child
    for child in $(pgrep -P "$1"); do descendants "$child"; done
}
alive() { local pid; for pid in "$@"; do [ -d "/proc/$pid" ] && return 0; done; return 1; }

# launch: runs the menu entry's command as the account, from a parent that exits at once (a
# desktop's launcher process does), with the signals' default actions a desktop gives it (a
# shell's "&" would ignore INT); sets launcher and program.
launch() {
    rm -f "$notes/launcher.pid"
    as_account sh -c "env --default-signal $exec_line >'$notes/launch.log' 2>&1 & echo \$! >'$notes/launcher.pid'"
    launcher=$(cat "$notes/launcher.pid")
    program=
    local deadline=$((SECONDS + 30)) pid
    while [ -z "$program" ] && [ $SECONDS -lt $deadline ]; do
        for pid in $(descendants "$launcher" 2>/dev/null); do
            [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program_path" ] && program=$pid
        done
        [ -n "$program" ] || sleep 0.2
    done
    [ -n "$program" ] || fail "no program below launcher $launcher: $(cat "$notes/launch.log")"
    launch_tree=$(descendants "$launcher")
}

# Granted, through the menu entry: root's program with its main window, root admitted by the
# command as often as expected (0 or 1) while it runs; afterwards nothing left.
check_granted_launch() {  # check_granted_launch <session name> <grants> [HUP|INT|TERM]
    local name=$1 grants=$2 signal=${3:-} buses_before grants_before
    buses_before=$(session_buses)
    grants_before=$(root_grant)
    : >"$notes/xhost.calls"
    launch
    local uids; uids=$(awk '/^Uid:/ {print $2, $3, $4, $5}' "/proc/$program/status")
    [ "$uids" = "0 0 0 0" ] || fail "$name: program runs with uids $uids"
    wait_for 30 as_root_on_display xdotool search --onlyvisible --name "$main_window" \
        || fail "$name: main window did not appear: $(cat "$notes/launch.log")"
    if as_root_on_display xdotool search --name '^Confirm$' >/dev/null 2>&1; then fail "$name: the login as root failed"; fi
    local granted; granted=$(grep -cx '+SI:localuser:root' "$notes/xhost.calls" || true)
    [ "$granted" = "$grants" ] || fail "$name: the command admitted root $granted times, not $grants"
    if [ -n "$signal" ]; then
        kill "-$signal" "$launcher"
        wait_for 10 bash -c "! kill -0 $launcher 2>/dev/null" || fail "$name: launcher survives $signal"
        [ "$(root_grant)" = "$grants_before" ] || fail "$name: launcher interrupted by $signal left the grant"
    fi
    kill "$program"
    wait_for 20 bash -c "! kill -0 $launcher 2>/dev/null && ! kill -0 $program 2>/dev/null" \
        || fail "$name: launch still running"
    [ "$(root_grant)" = "$grants_before" ] || fail "$name: root's grant is $(root_grant), was $grants_before"
    # shellcheck disable=SC2086
    if alive $launch_tree; then fail "$name: processes of the launch remain"; fi
    [ "$(session_buses)" = "$buses_before" ] || fail "$name: a session bus outlives the program"
    echo "$name: program $program ran as root with its main window; grants as before, nothing left"
}

start_polkit_with YES

start_session mutter
check_granted_launch "mutter (Xwayland with a cookie)" 0
end_session

start_session weston
check_granted_launch "weston (Xwayland without a cookie)" 1
for signal in HUP INT TERM; do
    check_granted_launch "weston, interrupted by $signal" 1 "$signal"
done
as_account xhost +SI:localuser:root >/dev/null
check_granted_launch "weston, root admitted by the user beforehand" 0
[ "$(root_grant)" = 1 ] || fail "the user's own grant is gone"
end_session

start_session x11
check_granted_launch "X11, menu entry" 0

# Refused: pkexec's 127 through the command, and no program.
start_polkit_with NO
status=0
as_account zelmora-setup >"$notes/launch.log" 2>&1 || status=$?
[ "$status" -eq 127 ] || fail "refused launch returned $status: $(cat "$notes/launch.log")"
if pgrep -f "^$program_path" >/dev/null; then fail "a program process runs after a refusal"; fi
echo "X11, typed and refused: 127, no program"

# Root, typed, with no session bus, and with polkitd and the system bus gone (pkexec would fail
# without them; with them it would let root in): the command becomes the program itself.
kill "$polkitd_pid" "$system_bus"
wait "$polkitd_pid" "$system_bus" 2>/dev/null || true
buses_before=$(session_buses)
env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 "${session_env[@]}" zelmora-setup >"$notes/launch.log" 2>&1 &
launcher=$!
pids+=("$launcher")
wait_for 30 as_root_on_display xdotool search --onlyvisible --name "$main_window" \
    || fail "root's launch showed no main window: $(cat "$notes/launch.log")"
[ "$(readlink "/proc/$launcher/exe")" = "$program_path" ] || fail "root's command is not the program itself"
if tr '\0' '\n' <"/proc/$launcher/environ" | grep -q '^PKEXEC_UID='; then fail "root's launch went through pkexec"; fi
kill "$launcher"
wait "$launcher" 2>/dev/null || true
[ "$(session_buses)" = "$buses_before" ] || fail "root's program left a session bus"
echo "X11, typed by root: the program itself, no pkexec, no session bus left"
end_session

# From a text console or ssh: root types a command with no display and no session at all; the
# installed command runs it (the registry made, its Hungarian outcome on standard output) and
# drops it again. The account's --help needs no polkit, which is gone by now.
password_file="$notes/password"
printf '%s\n' 'Konzol-jelszó ő ű' >"$password_file"
mariadb -e "DROP DATABASE IF EXISTS zelmora"  # the tests' registry; none of an office's here
status=0
env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 zelmora-setup --create --password-stdin \
    <"$password_file" >"$notes/create.out" 2>"$notes/create.err" || status=$?
[ "$status" -eq 0 ] || fail "root's --create without a display returned $status: $(cat "$notes/create.err")"
[ "$(cat "$notes/create.out")" = "Adatbázis létrehozás befejeződött." ] || fail "--create said: $(cat "$notes/create.out")"
[ "$(grep -c 'tábla létrehozva$' "$notes/create.err")" -eq 8 ] || fail "--create's steps: $(cat "$notes/create.err")"
[ "$(mariadb -N -e "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'zelmora'")" = 8 ] \
    || fail "--create made no registry"
env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 zelmora-setup --remove >"$notes/remove.out" 2>&1 \
    || fail "root's --remove without a display: $(cat "$notes/remove.out")"
[ -z "$(mariadb -N -e "SHOW DATABASES LIKE 'zelmora'")" ] || fail "--remove left the registry"
mariadb -e "DROP USER IF EXISTS 'zelmora'@'localhost'"
as_account zelmora-setup --help >"$notes/help.out" 2>&1 || fail "the account's --help: $(cat "$notes/help.out")"
grep -q -- '--account-only' "$notes/help.out" || fail "the account's --help printed: $(cat "$notes/help.out")"
echo "text console: root's --create and --remove without a display, the account's --help without polkit"
