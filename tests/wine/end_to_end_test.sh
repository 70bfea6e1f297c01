#!/usr/bin/env bash
# end_to_end_test.sh <installer.exe> <Unix user name> environment|dialog
# The Windows program, installed silently under Wine and started from its Start-menu shortcut
# by an ordinary Unix user (made for the test under the given name, which may have letters like
# "á") who has no account on the local server, as on a server installed today: the built-in
# login (the Windows login name, over TCP to 127.0.0.1:3306) is refused, and the program logs
# in as an administrator with a password made for the test:
#   environment  a mysql_native_password administrator given in ZELMORA_ADMIN_USER and
#                ZELMORA_ADMIN_PASSWORD (a password with Hungarian letters): no dialog;
#   dialog       an ed25519 administrator typed into the login dialog (a password with ő and
#                ű, typed on the display's Hungarian keymap): "Mégse" gives the "Confirm" box,
#                whose Yes ends the program; a wrong password brings the dialog back; the right
#                one opens the main window on the administrator's session.
# Then:
#   - "Létrehoz" builds the same tables and rows as the Linux build, and the account zelmora
#     then logs in with the password given;
#   - with the registry application open on this PC (a session of the account zelmora in its
#     database), "Adatbásis törlése" gives a box and drops nothing;
#   - with rows of the office's own, "Létrehoz" asks; "Csak a fiók beállítása" sets the
#     account's password again and leaves the registry as it was, without a copy;
#   - with rows of the office's own, "Adatbásis törlése" asks; "Igen" writes a copy into the
#     user's Documents\Zelmora mentések, drops the registry database, and the copy restores it
#     with the Linux client as it was;
#   - without libmariadb.dll in the folder, the "Confirm" box comes after the splash, and Yes
#     ends the program with status 0.
# Environment: DISPLAY (an X server that the user may use), ZELMORA_REFERENCE_TOOL (the Linux
# build's create_sequence_tool). The Unix user, the administrator, the registry database and
# account, a plugin installed for the test and the work folder are removed again, also when the
# test fails, and every process started here is ended.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/wait-for.sh"
source "$(dirname "$0")/program-under-wine.sh"
installer=$(realpath "$1")
user=$2
login=${3:?environment or dialog}
: "${DISPLAY:?DISPLAY must name an X server}"
: "${ZELMORA_REFERENCE_TOOL:?ZELMORA_REFERENCE_TOOL must name the Linux create_sequence_tool}"
[ "$(id -u)" -eq 0 ] || { echo "windows_end_to_end: needs root" >&2; exit 1; }

password='Wine-jelszó 1'
sql() { mariadb --default-character-set=utf8mb4 --batch --skip-column-names -e "$1"; }
application_account_existed=$(sql "SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora' AND Host = 'localhost'")
# The daily copy's account, which the window sets beside zelmora's on Windows.
copy_account_existed=$(sql "SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora_masolat' AND Host = 'localhost'")
ed25519_installed=$(sql "SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = 'ed25519'")
administrator=zelmora_wine_admin

work=$(mktemp -d /tmp/zelmora-wine.XXXXXX)
chmod 0755 "$work"
# The registry application, idle in its database: a session of the account zelmora that sleeps.
application_sessions() {
    sql "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = 'zelmora' AND DB = 'zelmora'"
}
start_application() {
    mariadb -u zelmora -p"$password" zelmora -e 'SELECT SLEEP(600)' >/dev/null 2>&1 &
    application=$!
    application_started() { [ -n "$(application_sessions)" ]; }
    wait_for 30 application_started || fail "the application's session did not start"
}
stop_application() {  # ended on the server, where its sleep would go on without its client
    local id
    for id in $(application_sessions 2>/dev/null); do sql "KILL $id" || true; done
    [ -z "${application:-}" ] || wait "$application" 2>/dev/null || true
    application=
    application_ended() { [ -z "$(application_sessions)" ]; }
    wait_for 60 application_ended || echo "the application's session did not end" >&2
}

cleanup() {
    remove_wine_user
    sql "DROP USER IF EXISTS '$administrator'@'localhost'" || true
    [ "$ed25519_installed" != 0 ] || sql "UNINSTALL SONAME IF EXISTS 'auth_ed25519'" || true
    stop_application
    sql "DROP DATABASE IF EXISTS zelmora" || true
    [ "$application_account_existed" != 0 ] || sql "DROP USER IF EXISTS 'zelmora'@'localhost'" || true
    [ "${copy_account_existed:-1}" != 0 ] || sql "DROP USER IF EXISTS 'zelmora_masolat'@'localhost'" || true
    rm -rf "$work"
}
trap cleanup EXIT

make_wine_user
[ -z "$(sql "SELECT User FROM mysql.user WHERE User = '$user'")" ] || fail "the server has an account $user"
if [ "$login" = environment ]; then
    administrator_password='Rendszergazda-jelszó ő1'
    sql "CREATE OR REPLACE USER '$administrator'@'localhost'
         IDENTIFIED VIA mysql_native_password USING PASSWORD('$administrator_password')"
    administrator_environment=(ZELMORA_ADMIN_USER="$administrator" ZELMORA_ADMIN_PASSWORD="$administrator_password")
else
    administrator_password='Ed25519-jelszó tűzőr ŐŰ'
    [ "$ed25519_installed" != 0 ] || sql "INSTALL SONAME 'auth_ed25519'"
    sql "CREATE OR REPLACE USER '$administrator'@'localhost'
         IDENTIFIED VIA ed25519 USING PASSWORD('$administrator_password')"
    administrator_environment=()
fi
sql "GRANT ALL PRIVILEGES ON *.* TO '$administrator'@'localhost' WITH GRANT OPTION"
user_environment=(ZELMORA_APP_PASSWORD="$password" "${administrator_environment[@]}")

registry() {  # the registry's tables and rows, and the account's grants
    mariadb-dump --skip-comments --skip-dump-date --compact zelmora
    sql "SHOW GRANTS FOR 'zelmora'@'localhost'"
}

# The reference: the same sequence run by the Linux build.
sql "DROP DATABASE IF EXISTS zelmora"
ZELMORA_APP_PASSWORD="$password" "$ZELMORA_REFERENCE_TOOL" create-once
registry >"$work/linux.sql"
sql "DROP DATABASE zelmora"

install_program "$installer"

if [ "$login" = dialog ]; then
    # Refused, the built-in login gives the dialog; "Mégse" (Escape) the Confirm box.
    as_user wine start /wait "$shortcut" &
    program=$!
    wait_for 60 window "$login_dialog" || fail "no login dialog for a login without an account"
    [ -z "$(window '^Confirm$')" ] || fail "the Confirm box came with the dialog"
    xdotool windowfocus --sync "$(window "$login_dialog")" key Escape
    wait_for 30 window '^Confirm$' || fail "no Confirm box after Mégse"
    xdotool windowfocus --sync "$(window '^Confirm$')" key y
    wait "$program" || fail "Yes after Mégse ended the program with status $?"
    echo "login dialog: Mégse gives the Confirm box, Yes ends the program"
fi

# Create, then remove, in the program started from its Start-menu shortcut.
as_user wine start "$shortcut" &
program=$!
if [ "$login" = dialog ]; then
    wait_for 60 window "$login_dialog" || fail "no login dialog"
    type_into_login "$administrator" "wrong-password"
    wait_for 30 window "$login_dialog" || fail "a wrong password did not bring the dialog back"
    [ -z "$(window "$main_window")" ] || fail "a wrong password opened the main window"
    type_into_login "$administrator" "$administrator_password"
    echo "login dialog: a wrong password brings it back; the right one typed"
fi
wait_for 60 window "$main_window" || fail "main window did not appear"
main=$(window "$main_window")
[ -n "$(sql "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '$administrator'")" ] \
    || fail "the program has no session as $administrator"
echo "main window: the program logged in as $administrator"
[ -z "$(window '^Confirm$')" ] || fail "the program could not log in"
[ -z "$(window "$login_dialog")" ] || fail "the login dialog is still up"
click "$main" 109 84   # "Létrehoz"
answer_plain_box "Létrehoz"
registry >"$work/windows.sql"
diff -u "$work/linux.sql" "$work/windows.sql" || fail "the Windows build made another registry"
[ "$(mariadb -h 127.0.0.1 -u zelmora -p"$password" zelmora --batch --skip-column-names \
      -e 'SELECT bNev FROM berlo')" = "DAZA Zuduvudaderozo" ] || fail "zelmora cannot log in"
echo "created: same registry as the Linux build; zelmora logs in"

start_application
click "$main" 321 84   # "Adatbásis törlése"
answer_plain_box "Adatbásis törlése with the registry application open"
registry >"$work/while-open.sql"
diff -u "$work/linux.sql" "$work/while-open.sql" || fail "the registry changed while the application was open"
stop_application
echo "registry application open: a box, nothing dropped"

# The registry in use (rows and a table of the office's own): "Igen" writes a copy into the
# user's Documents\Zelmora mentések before anything goes, and the Linux client restores it.
sql "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL);
     CREATE TABLE zelmora.naplo (n int, adat blob) ENGINE=MyISAM;
     INSERT INTO zelmora.naplo VALUES (1, x'00FF270A5C'), (2, NULL)"
in_use() { mariadb-dump --skip-comments --skip-dump-date zelmora; }
# answer_question <key> <answer>: the question asked for a registry in use, answered with the key.
answer_question() {
    wait_for 60 window '^zelmora-setup$' || fail "no question for a registry in use"
    local question; question=$(window '^zelmora-setup$')
    xdotool windowfocus --sync "$question" key "$1"
    wait_for 30 bash -c "[ \"\$(xdotool search --onlyvisible --name '^zelmora-setup\$' | head -n1)\" != '$question' ]" \
        || fail "the question stays after $2"
}
in_use >"$work/in-use.sql"

# "Létrehoz" on it, answered "Csak a fiók beállítása" (Alt+F): the account's password is set again
# (it was changed behind the program's back) and every table and row stays as it was.
sql "ALTER USER 'zelmora'@'localhost' IDENTIFIED BY 'elfelejtett jelszó'"
click "$main" 109 84   # "Létrehoz"
answer_question alt+f "Csak a fiók beállítása"
answer_plain_box "Létrehoz, the account only"
in_use >"$work/account-only.sql"
diff -u "$work/in-use.sql" "$work/account-only.sql" || fail "the account only changed the registry"
mariadb -h 127.0.0.1 -u zelmora -p"$password" zelmora -e 'SELECT 1' >/dev/null \
    || fail "zelmora does not log in with the password set again"
[ -z "$(ls -A "$work/prefix/drive_c/users/$user/Documents/Zelmora mentések" 2>/dev/null)" ] \
    || fail "the account only made a copy"
echo "Létrehoz, the account only: the password set again, the registry as it was, no copy"

click "$main" 321 84   # "Adatbásis törlése"
answer_question alt+i "Igen"
answer_plain_box "Adatbásis törlése after Igen"
[ -z "$(sql "SHOW DATABASES LIKE 'zelmora'")" ] || fail "the registry database is still there"
documents="$work/prefix/drive_c/users/$user/Documents"
mapfile -t copies < <(find -L "$documents/Zelmora mentések" -type f 2>/dev/null)
[ "${#copies[@]}" -eq 1 ] && [[ "$(basename "${copies[0]}")" =~ ^zelmora-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{4}\.sql$ ]] \
    || fail "not one copy in $documents/Zelmora mentések: ${copies[*]:-none}"
mariadb <"${copies[0]}" || fail "the copy does not restore"
in_use >"$work/restored.sql"
diff -u "$work/in-use.sql" "$work/restored.sql" || fail "the restored registry differs"
echo "removed after Igen: the copy in Documents\\Zelmora mentések restores the registry as it was"
as_user wineserver -k
wait "$program" 2>/dev/null || true

# Without the client library.
rm "$app/libmariadb.dll"
as_user wine start /wait "$shortcut" &
program=$!
wait_for 60 window '^Confirm$' || fail "no Confirm box without the client library"
xdotool windowfocus --sync "$(window '^Confirm$')" key y
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "Yes ended the program with status $status"
echo "no client library: Confirm box, Yes ends the program"
