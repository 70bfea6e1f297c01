#!/usr/bin/env bash
# option_file_end_to_end_test.sh <installer.exe>
# The Windows program against Oracle's MySQL 9.7 (scripts/server-chroot.sh) on port 3307, which
# only the option file my.ini in the Windows folder (C:\windows of the Wine prefix, where
# Connector/C for Windows looks first) names, with root's password in the program's group
# [zelmora-setup]. The server and Wine run in a network namespace of their own, where nothing
# listens on 3306, so the program's built-in port would find no server. Root logs in with
# caching_sha2_password and a password just set (over TLS, as in mysql_end_to_end_test.sh):
#   - no login dialog comes; the main window opens on root's session;
#   - "Létrehoz" builds the same tables and rows as the Linux build, and zelmora logs in;
#   - with a host of another machine added to [client], the error box that says so comes, and
#     no connection reaches that host (a listener in the namespace records none).
# Environment: DISPLAY (an X server that the user may use), ZELMORA_REFERENCE_TOOL (the Linux
# build's create_sequence_tool). The server, the namespace, the Unix user and the work folder
# are removed again, also when the test fails, and every process started here is ended.
set -euo pipefail
installer=$(realpath "$1")
: "${DISPLAY:?DISPLAY must name an X server}"
: "${ZELMORA_REFERENCE_TOOL:?ZELMORA_REFERENCE_TOOL must name the Linux create_sequence_tool}"
[ "$(id -u)" -eq 0 ] || { echo "windows_option_file: needs root" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
netns=zelmora-wine-optfile
port=3307
user=zelmora-wine-optfile
root_password='MySQL-root-3307 őrző űr'
password='Wine-jelszó 2'

work=$(mktemp -d /tmp/zelmora-wine-optfile.XXXXXX)
chmod 0755 "$work"
source "$here/../../scripts/lib/wait-for.sh"
source "$here/program-under-wine.sh"
source "$here/mysql-in-netns.sh"
failure_log="$work/home/failures.log"
user_environment=(ZELMORA_APP_PASSWORD="$password" ZELMORA_FAILURE_LOG="Z:$failure_log")
listener=
cleanup() {
    remove_wine_user
    [ -z "$listener" ] || { kill "$listener" 2>/dev/null; wait "$listener" 2>/dev/null || true; }
    stop_mysql_in_netns
    rm -rf "$work"
}
trap cleanup EXIT

start_mysql_in_netns
make_wine_user
make_reference "$password" "$work/linux.sql"
sql "ALTER USER 'root'@'localhost' IDENTIFIED WITH caching_sha2_password BY '$root_password'"
install_program "$installer"

# The option file, as an administrator writes it with Notepad: CR LF line ends, UTF-8.
my_ini="$work/prefix/drive_c/windows/my.ini"
write_my_ini() {
    printf '%s\r\n' "$@" >"$my_ini"
    chown "$user" "$my_ini"
}
write_my_ini '[client]' 'port=3307' '[zelmora-setup]' 'user=root' "password=$root_password"

as_user wine start "$shortcut" &
program=$!
wait_for 60 window "$main_window" \
    || fail "the main window did not appear; failure log: $(cat "$failure_log" 2>/dev/null)"
[ -z "$(window "$login_dialog")" ] || fail "the login dialog came although my.ini holds root's password"
[ -z "$(window '^Confirm$')" ] || fail "the program could not log in"
[ "$(sql "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'root'")" -ge 1 ] \
    || fail "no session of root's on the server on 3307"
click "$(window "$main_window")" 109 84   # "Létrehoz"
answer_plain_box "Létrehoz"
registry >"$work/windows.sql"
diff -u "$work/linux.sql" "$work/windows.sql" || fail "the Windows build made another registry"
[ "$("${in_netns[@]}" mariadb -h 127.0.0.1 -P 3307 -u zelmora -p"$password" zelmora --batch \
      --skip-column-names -e 'SELECT bNev FROM berlo')" = "DAZA Zuduvudaderozo" ] \
    || fail "zelmora cannot log in"
as_user wineserver -k
wait "$program" 2>/dev/null || true
echo "my.ini's port 3307 and root's password: no dialog, the same registry as the Linux build"

# Another machine: 10.0.0.2 on the namespace's loopback stands for it, a listener on its port.
ip -n "$netns" addr add 10.0.0.2/32 dev lo
"${in_netns[@]}" python3 -c '
import socket, sys
s = socket.socket(); s.bind(("10.0.0.2", 3307)); s.listen(4)
print("listening", flush=True)
c, _ = s.accept(); print("connected", flush=True)
' >"$work/listener.log" 2>&1 &
listener=$!
wait_for 30 grep -q listening "$work/listener.log" || fail "the listener did not start"
write_my_ini '[client]' 'host=10.0.0.2' 'port=3307' '[zelmora-setup]' 'user=root' "password=$root_password"
as_user wine start "$shortcut" &
program=$!
wait_for 60 window '^zelmora-setup$' || fail "another machine: no box"
[ -z "$(window "$main_window")" ] || fail "another machine: the main window came before the box"
box_text=$(cat "$failure_log" 2>/dev/null | tr -d '\r')
[[ "$box_text" == *"másik gépet neveznek meg szerverként: „10.0.0.2”"* ]] \
    || fail "another machine: the failure log does not give the reason: $box_text"
xdotool windowfocus --sync "$(window '^zelmora-setup$')" key Return
wait_for 60 window "$main_window" || fail "another machine: no main window after the box"
! grep -q connected "$work/listener.log" || fail "another machine: the program connected to it"
as_user wineserver -k
wait "$program" 2>/dev/null || true
echo "another machine in my.ini: the box, and nothing reached it"
