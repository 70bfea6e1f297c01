#!/usr/bin/env bash
# end_to_end_test.sh <installer.exe> <Unix user name> environment|dialog
# The Windows program, installed silently under Wine and started from its Start-menu shortcut
# by an ordinary Unix user (made for the test under the given name, which may have letters like
# "á") who has no account on the local server, as on a server installed today: the built-in
# login (the Windows login name, over TCP to 127.0.0.1:3306) is refused, and the program logs
# in as an administrator with a password made for the test:
#   environment  a mysql_native_password administrator given in ZELMORA_ADMIN_USER and
#                ZELMORA_ADMIN_PASSWORD (a password with Hungarian letters): no dialog;
#   dialog       an ed25519 administrator typed into the login dialog: "Mégse" gives the
#                "Confirm" box, whose Yes ends the program; a wrong password brings the dialog
#                back; the right one opens the main window.
# Then:
#   - "Létrehoz" builds the same tables and rows as the Linux build, and the account zelmora
#     then logs in with the password given;
#   - "Adatbásis törlése" drops the registry database;
#   - without libmariadb.dll in the folder, the "Confirm" box comes after the splash, and Yes
#     ends the program with status 0.
# Environment: DISPLAY (an X server that the user may use), ZELMORA_REFERENCE_TOOL (the Linux
# build's create_sequence_tool). The Unix user, the administrator, the registry database and
# account, a plugin installed for the test and the work folder are removed again, also when the
# test fails, and every process started here is ended.
set -euo pipefail
installer=$(realpath "$1")
user=$2
login=${3:?environment or dialog}
: "${DISPLAY:?DISPLAY must name an X server}"
: "${ZELMORA_REFERENCE_TOOL:?ZELMORA_REFERENCE_TOOL must name the Linux create_sequence_tool}"
[ "$(id -u)" -eq 0 ] || { echo "windows_end_to_end: needs root" >&2; exit 1; }

password='Wine-jelszó 1'
fail() { echo "FAIL: $*" >&2; exit 1; }
sql() { mariadb --default-character-set=utf8mb4 --batch --skip-column-names -e "$1"; }
application_account_existed=$(sql "SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora' AND Host = 'localhost'")
ed25519_installed=$(sql "SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = 'ed25519'")
administrator=zelmora_wine_admin

work=$(mktemp -d /tmp/zelmora-wine.XXXXXX)
chmod 0755 "$work"
created_user=no
cleanup() {
    if id "$user" >/dev/null 2>&1; then
        as_user wineserver -k >/dev/null 2>&1 || true
        as_user wineserver -w >/dev/null 2>&1 || true
    fi
    sql "DROP USER IF EXISTS '$administrator'@'localhost'" || true
    [ "$ed25519_installed" != 0 ] || sql "UNINSTALL SONAME IF EXISTS 'auth_ed25519'" || true
    sql "DROP DATABASE IF EXISTS zelmora" || true
    [ "$application_account_existed" != 0 ] || sql "DROP USER IF EXISTS 'zelmora'@'localhost'" || true
    if [ "$created_user" = yes ]; then
        find /tmp /var/tmp /dev/shm -maxdepth 1 -user "$user" -exec rm -rf {} + 2>/dev/null || true
        userdel "$user" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

if ! id "$user" >/dev/null 2>&1; then
    useradd --badname --system --user-group --home-dir "$work/home" --shell /usr/sbin/nologin "$user"
    created_user=yes
fi
install -d -o "$user" -g "$(id -gn "$user")" "$work/home" "$work/prefix" "$work/tmp"
[ -z "$(sql "SELECT User FROM mysql.user WHERE User = '$user'")" ] || fail "the server has an account $user"
if [ "$login" = environment ]; then
    administrator_password='Rendszergazda-jelszó ő1'
    sql "CREATE OR REPLACE USER '$administrator'@'localhost'
         IDENTIFIED VIA mysql_native_password USING PASSWORD('$administrator_password')"
    administrator_environment=(ZELMORA_ADMIN_USER="$administrator" ZELMORA_ADMIN_PASSWORD="$administrator_password")
else
    administrator_password='Ed25519-jelszo'
    [ "$ed25519_installed" != 0 ] || sql "INSTALL SONAME 'auth_ed25519'"
    sql "CREATE OR REPLACE USER '$administrator'@'localhost'
         IDENTIFIED VIA ed25519 USING PASSWORD('$administrator_password')"
    administrator_environment=()
fi
sql "GRANT ALL PRIVILEGES ON *.* TO '$administrator'@'localhost' WITH GRANT OPTION"

# Wine's menu builder stays off: the shortcuts are checked in the prefix, not on the desktop.
as_user() {
    setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups \
        env -i HOME="$work/home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 \
        TMPDIR="$work/tmp" DISPLAY="$DISPLAY" \
        WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d" \
        ZELMORA_APP_PASSWORD="$password" "${administrator_environment[@]}" "$@"
}

source "$(dirname "$0")/../../scripts/lib/wait-for.sh"

window() { xdotool search --onlyvisible --name "$1" | head -n1; }
# Wine gives X the caption in the locale's characters ("Pelda Muhely" in the C locale).
main_window='^ {26}P.+lda M.+hely$'
login_dialog='^Bejelentkez.+s a MySQL szerverre$'

# type_into_login <name> <password>: the dialog opens with the focus on the password, below the
# name; Enter presses OK. Ends when that dialog is gone.
type_into_login() {
    local dialog; dialog=$(window "$login_dialog")
    xdotool windowfocus --sync "$dialog"
    xdotool key shift+Tab ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Tab
    xdotool type --delay 20 "$2"
    xdotool key Return
    wait_for 30 bash -c "[ \"\$(xdotool search --onlyvisible --name '$login_dialog' | head -n1)\" != '$dialog' ]" \
        || fail "the login dialog stays after OK"
}

# Presses Enter in the program's plain box, captioned with its title.
answer_plain_box() {
    wait_for 60 window '^zelmora-setup$' || fail "no box after $1"
    local box; box=$(window '^zelmora-setup$')
    xdotool windowfocus --sync "$box" key Return
    wait_for 10 bash -c "! xdotool search --onlyvisible --name '^zelmora-setup$'" || fail "box stays after $1"
}

# click <window> <x> <y>: a point of the main window's client area (442 x 266), inside the
# frame and caption that Wine draws itself when no window manager does.
click() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local border=$(( (WIDTH - 442) / 2 ))
    local top=$(( HEIGHT - 266 - border ))
    xdotool mousemove --window "$1" $((border + $2)) $((top + $3)) click 1
}

registry() {  # the registry's tables and rows, and the account's grants
    mariadb-dump --skip-comments --skip-dump-date --compact zelmora
    sql "SHOW GRANTS FOR 'zelmora'@'localhost'"
}

# The reference: the same sequence run by the Linux build.
sql "DROP DATABASE IF EXISTS zelmora"
ZELMORA_APP_PASSWORD="$password" "$ZELMORA_REFERENCE_TOOL" create-once
registry >"$work/linux.sql"
sql "DROP DATABASE zelmora"

chmod -R a+rX "$work"
cp "$(dirname "$0")/../../scripts/windows/wine-prefix.sh" "$installer" "$work/"
as_user bash "$work/wine-prefix.sh"
as_user wine "$work/$(basename "$installer")" /S
as_user wineserver -w
app="$work/prefix/drive_c/Program Files/Zelmora Setup"
shortcut='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Zelmora\Zelmora adatbázis létrehozása.lnk'
[ -f "$app/zelmora-setup.exe" ] && [ -f "$app/libmariadb.dll" ] || fail "the installer put no program or library in place"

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
    echo "login dialog: a wrong password brings it back; the ed25519 administrator logs in"
fi
wait_for 60 window "$main_window" || fail "main window did not appear"
main=$(window "$main_window")
[ -z "$(window '^Confirm$')" ] || fail "the program could not log in"
[ -z "$(window "$login_dialog")" ] || fail "the login dialog is still up"
click "$main" 109 84   # "Létrehoz"
answer_plain_box "Létrehoz"
registry >"$work/windows.sql"
diff -u "$work/linux.sql" "$work/windows.sql" || fail "the Windows build made another registry"
[ "$(mariadb -h 127.0.0.1 -u zelmora -p"$password" zelmora --batch --skip-column-names \
      -e 'SELECT bNev FROM berlo')" = "DAZA Zuduvudaderozo" ] || fail "zelmora cannot log in"
echo "created: same registry as the Linux build; zelmora logs in"

click "$main" 321 84   # "Adatbásis törlése"
answer_plain_box "Adatbásis törlése"
[ -z "$(sql "SHOW DATABASES LIKE 'zelmora'")" ] || fail "the registry database is still there"
echo "removed: the registry database is gone"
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
