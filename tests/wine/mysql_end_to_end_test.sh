#!/usr/bin/env bash
# mysql_end_to_end_test.sh <installer.exe>
# The Windows program against Oracle's MySQL 9.7 (scripts/server-chroot.sh) over TCP, as on a PC
# where MySQL was installed with a root password. The server and Wine run in a network namespace
# of their own, where the server has the program's built-in 127.0.0.1:3306 (the machine's MariaDB
# keeps its own). Root logs in with caching_sha2_password and a password just set, so the server
# has no cached entry and asks for the full authentication; the Unix user made for the test has
# no account. Twice, the second time after a server restart:
#   - the built-in login is refused and the login dialog comes; root's password, with ő and ű,
#     typed into it on the display's Hungarian keymap opens the main window, and the program's
#     session is root's and encrypted (the server's own status);
#   - "Létrehoz" builds the same tables and rows as the Linux build, and zelmora logs in.
# Then with the server's TLS switched off and root's password set again, root given in
# ZELMORA_ADMIN_USER / ZELMORA_ADMIN_PASSWORD: only the RSA path is left, and Wine 8's bcrypt
# has no OAEP padding (BCryptEncrypt returns STATUS_NOT_IMPLEMENTED), so the login must fail (the
# "Confirm" box, the failure log in ZELMORA_FAILURE_LOG naming the attempt without TLS) instead of
# sending the password as it is. All the while the namespace's loopback traffic is captured: the
# server's greeting must be in it, root's password never.
# Environment: DISPLAY (an X server that the user may use), ZELMORA_REFERENCE_TOOL (the Linux
# build's create_sequence_tool). The server, the namespace, the Unix user and the work folder
# are removed again, also when the test fails, and every process started here is ended.
set -euo pipefail
installer=$(realpath "$1")
: "${DISPLAY:?DISPLAY must name an X server}"
: "${ZELMORA_REFERENCE_TOOL:?ZELMORA_REFERENCE_TOOL must name the Linux create_sequence_tool}"
[ "$(id -u)" -eq 0 ] || { echo "windows_end_to_end_mysql: needs root" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
netns=zelmora-wine-mysql
port=3306
user=zelmora-wine-mysql
root_password='MySQL-root-97x őrző űr'
password='Wine-jelszó 1'

work=$(mktemp -d /tmp/zelmora-wine-mysql.XXXXXX)
chmod 0755 "$work"
source "$here/../../scripts/lib/wait-for.sh"
source "$here/program-under-wine.sh"
source "$here/mysql-in-netns.sh"
failure_log="$work/home/failures.log"
user_environment=(ZELMORA_APP_PASSWORD="$password" ZELMORA_FAILURE_LOG="Z:$failure_log")
capture=
cleanup() {
    remove_wine_user
    [ -z "$capture" ] || { kill -INT "$capture" 2>/dev/null; wait "$capture" 2>/dev/null || true; }
    stop_mysql_in_netns
    rm -rf "$work"
}
trap cleanup EXIT

start_mysql_in_netns
make_wine_user
[ "$(sql "SELECT COUNT(*) FROM mysql.user WHERE User = '$user'")" = 0 ] || fail "the server has an account $user"

ip netns exec "$netns" tcpdump -i lo -U -w "$work/loopback.pcap" 'tcp port 3306' 2>"$work/tcpdump.log" &
capture=$!
wait_for 30 grep -q 'listening on lo' "$work/tcpdump.log" || fail "the capture did not start"

# The reference: the same sequence run by the Linux build, as root over the socket.
make_reference "$password" "$work/linux.sql"

# A new password (or plugin) empties the server's cache entry for the account.
set_root_password() {
    sql "ALTER USER 'root'@'localhost' IDENTIFIED WITH caching_sha2_password BY '$root_password'"
}
set_root_password
install_program "$installer"

# log_in_and_create <when>: the program from its Start-menu shortcut, root typed into the login
# dialog, "Létrehoz", the registry read back, zelmora's login; the program ended.
log_in_and_create() {
    as_user wine start "$shortcut" &
    local program=$!
    wait_for 60 window "$login_dialog" || fail "$1: no login dialog for a login without an account"
    type_into_login root "$root_password"
    wait_for 60 window "$main_window" \
        || fail "$1: the main window did not appear; failure log: $(cat "$failure_log" 2>/dev/null)"
    local main; main=$(window "$main_window")
    [ -z "$(window '^Confirm$')" ] || fail "$1: the program could not log in"
    local tls
    tls=$(sql "SELECT s.VARIABLE_VALUE FROM performance_schema.status_by_thread s
               JOIN performance_schema.threads t USING (THREAD_ID)
               WHERE t.PROCESSLIST_USER = 'root' AND s.VARIABLE_NAME = 'Ssl_version'")
    [ -n "$tls" ] || fail "$1: the program's session is not encrypted"
    click "$main" 109 84   # "Létrehoz"
    answer_plain_box "Létrehoz"
    registry >"$work/windows.sql"
    diff -u "$work/linux.sql" "$work/windows.sql" || fail "$1: the Windows build made another registry"
    [ "$("${in_netns[@]}" mariadb -h 127.0.0.1 -u zelmora -p"$password" zelmora --batch \
          --skip-column-names -e 'SELECT bNev FROM berlo')" = "DAZA Zuduvudaderozo" ] \
        || fail "$1: zelmora cannot log in"
    as_user wineserver -k
    wait "$program" 2>/dev/null || true
    echo "$1: root logs in over $tls; same registry as the Linux build; zelmora logs in"
}

log_in_and_create "root's password just set"

# The restart. The script's readiness check logs in as root over the socket (with MYSQL_PWD),
# which fills the cache; emptying it again leaves the server as a restart does.
"${server[@]}" pause "${server_options[@]}"
MYSQL_PWD="$root_password" "${server[@]}" resume "${server_options[@]}"
sql "FLUSH PRIVILEGES"
log_in_and_create "after a server restart"

# Without TLS: the login fails, and the password stays off the wire.
sql "SET GLOBAL ssl_cert = 'switched-off-by-the-test.pem'; ALTER INSTANCE RELOAD TLS NO ROLLBACK ON ERROR"
set_root_password
rm -f "$failure_log"
user_environment+=(ZELMORA_ADMIN_USER=root ZELMORA_ADMIN_PASSWORD="$root_password")
as_user wine start /wait "$shortcut" &
program=$!
wait_for 60 window '^Confirm$' || fail "without TLS: no Confirm box"
[ -z "$(window "$main_window")" ] || fail "without TLS: the program logged in"
# The log's last entry is root's: the checked attempt refused, then the one without TLS failed.
root_attempt=$(tail -n1 "$failure_log" 2>/dev/null | tr -d '\r')
[[ "$root_attempt" == "libmariadb.dll, TCP without TLS (the server offers none), "* ]] \
    || fail "without TLS: the failure log ends in no attempt without TLS: $(cat "$failure_log" 2>/dev/null)"
xdotool windowfocus --sync "$(window '^Confirm$')" key y
wait "$program" || fail "without TLS: Yes ended the program with status $?"
echo "without TLS: the login fails: $root_attempt"

kill -INT "$capture"
wait "$capture" || true
capture=
grep -q -a -F '9.7.4' "$work/loopback.pcap" || fail "the capture holds no server greeting"
! grep -q -a -F "$root_password" "$work/loopback.pcap" || fail "root's password crossed the wire as it is"
echo "captured: the server's greetings, never root's password"
