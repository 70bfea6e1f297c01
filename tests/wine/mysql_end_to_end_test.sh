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
# Then the restore from the window ("Visszaállítás másolatból…", the copy at the top of its list),
# on the registry with rows, a view and a trigger of the office's own; each box is told by its
# text, which Qt copies with Ctrl+C:
#   - "Adatbásis törlése", "Igen": the copy in Documents\Zelmora mentések; its restore brings back
#     every row, the view and the trigger, and zelmora logs in;
#   - with a lessee added since, the question; "Nem" (Enter) leaves the registry as it was,
#     without a copy; "Igen" writes the copy first (it holds the registry it replaced, and the box
#     names it), then the registry is the copy's;
#   - a copy with DROP DATABASE mysql added: the refusal box, the registry as it was, no copy;
#   - a copy with a lessee's key twice (as many rows as its last line says): after "Igen" the
#     server's refusal in a box, the registry as it was, no zelmora_visszaallitas database.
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

# start_program <when>: the program from its Start-menu shortcut, root typed into the login
# dialog; sets program (the process) and main (its main window).
start_program() {
    as_user wine start "$shortcut" &
    program=$!
    wait_for 60 window "$login_dialog" || fail "$1: no login dialog for a login without an account"
    type_into_login root "$root_password"
    wait_for 60 window "$main_window" \
        || fail "$1: the main window did not appear; failure log: $(cat "$failure_log" 2>/dev/null)"
    main=$(window "$main_window")
    [ -z "$(window '^Confirm$')" ] || fail "$1: the program could not log in"
}
end_program() {
    as_user wineserver -k
    wait "$program" 2>/dev/null || true
}
zelmora_logs_in() {
    [ "$("${in_netns[@]}" mariadb -h 127.0.0.1 -u zelmora -p"$password" zelmora --batch \
          --skip-column-names -e 'SELECT bNev FROM berlo LIMIT 1')" = "DAZA Zuduvudaderozo" ]
}

# log_in_and_create <when>: the program started, "Létrehoz", the registry read back, zelmora's
# login; the program ended.
log_in_and_create() {
    start_program "$1"
    local tls
    tls=$(sql "SELECT s.VARIABLE_VALUE FROM performance_schema.status_by_thread s
               JOIN performance_schema.threads t USING (THREAD_ID)
               WHERE t.PROCESSLIST_USER = 'root' AND s.VARIABLE_NAME = 'Ssl_version'")
    [ -n "$tls" ] || fail "$1: the program's session is not encrypted"
    click "$main" 109 84   # "Létrehoz"
    answer_plain_box "Létrehoz"
    registry >"$work/windows.sql"
    diff -u "$work/linux.sql" "$work/windows.sql" || fail "$1: the Windows build made another registry"
    zelmora_logs_in || fail "$1: zelmora cannot log in"
    end_program
    echo "$1: root logs in over $tls; same registry as the Linux build; zelmora logs in"
}

log_in_and_create "root's password just set"

# The restart. The script's readiness check logs in as root over the socket (with MYSQL_PWD),
# which fills the cache; emptying it again leaves the server as a restart does.
"${server[@]}" pause "${server_options[@]}"
MYSQL_PWD="$root_password" "${server[@]}" resume "${server_options[@]}"
sql "FLUSH PRIVILEGES"
log_in_and_create "after a server restart"

# The restore from the window, on that registry with rows, a view and a trigger of the office's
# own. The copies are the program's, in the user's Documents\Zelmora mentések; the restore window
# offers the one copy the test leaves there at a time, at the top of its list.
documents="$work/prefix/drive_c/users/$user/Documents/Zelmora mentések"
set_aside="$work/copies-set-aside"
mkdir "$set_aside"
rows() { mariadb-dump --socket="$socket" --user="$helper" --skip-comments --skip-dump-date zelmora; }
copies() { find "$documents" -type f -name 'zelmora-*.sql' 2>/dev/null | sort; }
no_restore_database() { [ -z "$(sql "SHOW DATABASES LIKE 'zelmora\_visszaallitas%'")" ]; }
restore_window='^Vissza.+zelmora-setup$'
# open_restore_window <what>: "Visszaállítás másolatból…" (Alt+V) in the main window, which
# opens the restore window only once the program is done with what came before.
# restore_the_copy <what>: there "Visszaállítás" (Alt+V) on the copy at the top, selected as the
# window opens.
open_restore_window() {
    xdotool windowfocus --sync "$main" key alt+v
    wait_for 30 window "$restore_window" || fail "$1: no restore window"
}
restore_the_copy() {
    local dialog; dialog=$(window "$restore_window")
    xdotool windowfocus --sync "$dialog" key alt+v
    wait_for 30 bash -c '! xdotool search --onlyvisible --name "$0" | grep -qx "$1"' "$restore_window" "$dialog" \
        || fail "$1: the restore window stays after Visszaállítás"
}
expect_rows() {  # <what> <dump>: the registry as in the dump, and no database of the restore's own
    rows >"$work/now.sql"
    diff -u "$2" "$work/now.sql" || fail "$1: the registry is not as it should be"
    no_restore_database || fail "$1: a database of the restore's own is left: $(sql "SHOW DATABASES LIKE 'zelmora\_%'")"
}
start_program "restore"
# The view and the trigger made in the client's own session (the server's strict sql_mode), which
# the copies carry. A table of documents makes the copy larger than the restore window reads
# whole (128 KiB): it lists such a copy from its header and closing line, as a real registry's,
# so that a changed one is refused only when it is restored.
sql "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL);
     CREATE TABLE zelmora.iratok (id int NOT NULL PRIMARY KEY, szoveg longtext) DEFAULT CHARSET=utf8mb4;
     INSERT INTO zelmora.iratok VALUES (1, REPEAT('Bérleti szerződés, Őrbottyán 12/3. ', 8000));
     CREATE DEFINER = 'zelmora'@'localhost' VIEW zelmora.helyseges_berlok AS
       SELECT bNev, bHelyseg FROM zelmora.berlo WHERE bHelyseg IS NOT NULL;
     CREATE DEFINER = 'zelmora'@'localhost' TRIGGER zelmora.berlo_megjegyzes BEFORE INSERT ON zelmora.berlo
       FOR EACH ROW SET NEW.bMegjegyzes = IF(NEW.bMegjegyzes = '', 'felvéve', NEW.bMegjegyzes)"
rows >"$work/in-use.sql"

# "Adatbásis törlése", "Igen": the copy, and no registry; the copy put back from the window.
click "$main" 321 84   # "Adatbásis törlése"
answer_box "Adatbásis törlése" "Törli az adatbázist?" alt+i
answer_box "Adatbásis törlése after Igen" "Adatbázis törlése befejeződött." Return
mapfile -t made < <(copies)
[ "${#made[@]}" -eq 1 ] || fail "Adatbásis törlése: not one copy: ${made[*]:-none}"
copy=${made[0]}
[ -z "$(sql "SHOW DATABASES LIKE 'zelmora'")" ] || fail "Adatbásis törlése: the registry database is still there"
open_restore_window "a server without the registry"
restore_the_copy "a server without the registry"
answer_box "the restore on a server without the registry" "A másolat visszaállítása befejeződött." Return
grep -qxF "    1 nézet, 1 trigger" <<<"$box_text" || fail "the restore's box names no view and trigger"
[ "$(stat -c %s "$copy")" -gt $((128 * 1024)) ] || fail "the copy is no larger than the window reads whole"
expect_rows "the restore on a server without the registry" "$work/in-use.sql"
zelmora_logs_in || fail "the restore: zelmora cannot log in"
[ "$(copies)" = "$copy" ] || fail "the restore on a server without the registry made a copy"
echo "restored from the window: every row, the view and the trigger; zelmora logs in"

# Changed since the copy (the trigger marks the new lessee): "Nem", the default, leaves it as it
# was; "Igen" writes a copy first, which holds the registry as it was before the restore.
sql "INSERT INTO zelmora.berlo (bNev) VALUES ('Később Ödön')"
rows >"$work/later.sql"
grep -q "'Később Ödön',.*'felvéve'" "$work/later.sql" || fail "the restored trigger did not mark the new lessee"
open_restore_window "a registry in use"
restore_the_copy "a registry in use"
answer_box "the restore on a registry in use" "Lecseréli az adatbázist a másolatra?" Return
grep -qxF "    bérlők: 4 sor" <<<"$box_text" || fail "the question does not name the lessees' rows"
open_restore_window "after Nem"
expect_rows "Nem" "$work/later.sql"
[ "$(copies)" = "$copy" ] || fail "Nem: a copy was made"
echo "a registry in use: the question, and \"Nem\" (Enter) leaves it as it was, without a copy"
restore_the_copy "a registry in use"
answer_box "the restore on a registry in use" "Lecseréli az adatbázist a másolatra?" alt+i
answer_box "the restore after Igen" "A másolat visszaállítása befejeződött." Return
expect_rows "the restore after Igen" "$work/in-use.sql"
zelmora_logs_in || fail "the restore after Igen: zelmora cannot log in"
mapfile -t made < <(copies | grep -vxF "$copy")
[ "${#made[@]}" -eq 1 ] || fail "the restore after Igen: not one copy more: ${made[*]:-none}"
grep -qxF "C:\\users\\$user\\Documents\\Zelmora mentések\\$(basename "${made[0]}")" <<<"$box_text" \
    || fail "the restore after Igen: the box does not name the copy"
sql "DROP DATABASE zelmora"
mariadb --socket="$socket" --user="$helper" <"${made[0]}" || fail "the copy made before the restore does not restore"
expect_rows "the copy made before the restore" "$work/later.sql"
mv "$documents"/zelmora-*.sql "$set_aside/"
echo "\"Igen\": the copy's registry back, and the copy made first holds the registry it replaced"

# A copy with a statement added for another database: the refusal box, nothing sent.
changed="$documents/zelmora-2001-01-01-0000.sql"
awk '/^INSERT INTO / && !done { print "DROP DATABASE mysql;"; done = 1 } { print }' \
    "$set_aside/$(basename "$copy")" >"$changed"
grep -qxF "DROP DATABASE mysql;" "$changed" || fail "no statement added to the copy"
chmod a+r "$changed"
open_restore_window "a changed copy"
restore_the_copy "a changed copy"
answer_box "a changed copy" "A program nem állítja vissza ezt a fájlt:" Return
grep -qxF "Az adatbázis nem változott." <<<"$box_text" || fail "the refusal does not say the registry is unchanged"
expect_rows "a changed copy" "$work/later.sql"
[ "$(copies)" = "$changed" ] || fail "a changed copy: a copy was made"
rm "$changed"
echo "a copy with DROP DATABASE mysql added: the refusal box; the registry as it was, no copy"

# A lessee's key twice, the rows still as many as the copy's last line says: the check lets it
# through, the server refuses it on the way; the registry stays as it was.
key_twice="$documents/zelmora-2001-01-01-0001.sql"
awk '/^INSERT INTO `berlo` / { inside = 1; row = 0; print; next }
     inside && ++row == 1 { match($0, /^\([0-9]+,/); key = substr($0, 1, RLENGTH) }
     inside && row == 2 { sub(/^\([0-9]+,/, key) }
     inside && /;$/ { inside = 0 }
     { print }' "$set_aside/$(basename "$copy")" >"$key_twice"
[ "$(diff "$set_aside/$(basename "$copy")" "$key_twice" | grep -c '^>')" = 1 ] || fail "the key is not twice in the copy"
chmod a+r "$key_twice"
open_restore_window "a key twice"
restore_the_copy "a key twice"
answer_box "a key twice" "Lecseréli az adatbázist a másolatra?" alt+i
answer_box "a key twice after Igen" "Duplicate entry" Return
expect_rows "a key twice" "$work/later.sql"
zelmora_logs_in || fail "a key twice: zelmora cannot log in"
echo "a key twice: the server's refusal in the box; the registry as it was, no database of the restore's own"
end_program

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
