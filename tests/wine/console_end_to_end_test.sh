#!/usr/bin/env bash
# console_end_to_end_test.sh <installer.exe> machine|mysql
# The console program zelmora-setup-console.exe, installed silently under Wine, run from
# `wine cmd /c` by an ordinary Unix user made for the test, who has no account on the server.
# Its Wine locale is Hungarian (hu_HU.UTF-8, compiled into the test's folder), so cmd's console
# has code page 852 as on a Hungarian Windows; the console is a pseudo-terminal (script), which
# Wine's conhost serves as a command prompt window would. The server:
#   machine  the machine's MariaDB on 127.0.0.1:3306; the administrator a mysql_native_password
#            account made for the test, given in ZELMORA_ADMIN_USER / ZELMORA_ADMIN_PASSWORD;
#   mysql    Oracle's MySQL 9.7 in a network namespace of the test's own (mysql-in-netns.sh) on
#            127.0.0.1:3306; root with caching_sha2_password, in the same variables.
# Each run's exit code is cmd's, and its output is redirected into files inside cmd:
#   - no argument, and a wrong option: 2, nothing created; no application password: 5;
#   - --create, ZELMORA_APP_PASSWORD set in cmd: 0, "Adatbázis létrehozás befejeződött." on
#     standard output and the eight tables' lines on standard error, in code page 852; the same
#     registry as the Linux build makes with that password, and zelmora logs in with it;
#   - the same after `chcp 65001`, in UTF-8;
#   - with rows of the office's own: --create 6, and the registry as it was; --create --yes
#     --copy-folder (a folder with blanks and Hungarian letters) 0, the copy's path printed, the
#     copy there and nowhere else, the Linux build's registry, and the copy restoring the rows;
#   - with them and a view and a trigger of the office's, --remove --yes: 0, the copy in the
#     user's Documents\Zelmora mentések, the database gone, the copy restoring it; then the
#     restore of that copy by the program:
#       --restore: 0, the same rows, view and trigger, and zelmora logs in;
#       with a lessee added since, --restore: 6, the registry as it was, no copy; --restore --yes
#       --copy-folder: 0, the copy's registry, and the copy made first holds the one it replaced;
#       the copy with a GRANT, a DROP DATABASE mysql or another database's table added: 11, the
#       registry as it was, no copy;
#       the copy with a lessee's key twice (as many rows as its last line says), or with a view
#       of a table it has not: 1, the registry and zelmora's password as they were, and no
#       zelmora_visszaallitas database left;
#   - `type file | zelmora-setup-console.exe --create --password-stdin` (a UTF-8 file with CR
#     LF, as Notepad writes it): 0, the Linux build's registry with that password; zelmora logs
#     in with it and no longer with the first;
#   - --remove, its outcome written to the console itself: 0, the text on the terminal;
#   - with rows of the office's own and zelmora's password changed behind the program's back,
#     --account-only with no console at all (UTF-8 then): 0, the password set again, the
#     registry's dump byte for byte as it was, no copy.
# Environment: ZELMORA_REFERENCE_TOOL (the Linux build's create_sequence_tool). The Unix user,
# the administrator, the registry database and account (where the test made them), the MySQL
# server and its namespace, and the work folder are removed again, also when the test fails.
set -euo pipefail
installer=$(realpath "$1")
kind=${2:?machine or mysql}
: "${ZELMORA_REFERENCE_TOOL:?ZELMORA_REFERENCE_TOOL must name the Linux create_sequence_tool}"
[ "$(id -u)" -eq 0 ] || { echo "windows_console: needs root" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
password='Konzol-jelszó őrző űr 1'
piped_password='Bemeneti jelszó tűző ŐŰ 2'
work=$(mktemp -d /tmp/zelmora-wine-console.XXXXXX)
chmod 0755 "$work"
source "$here/../../scripts/lib/wait-for.sh"
source "$here/program-under-wine.sh"
# program-under-wine.sh passes DISPLAY on; the console program needs none.
DISPLAY=${DISPLAY:-}

case "$kind" in
    machine)
        user=zelmora-console
        in_netns=()
        server_login=()
        sql() { mariadb --default-character-set=utf8mb4 --batch --skip-column-names -e "$1"; }
        registry() {  # the registry's tables and rows, and the account's grants
            mariadb-dump --skip-comments --skip-dump-date --compact zelmora
            sql "SHOW GRANTS FOR 'zelmora'@'localhost'"
        }
        make_reference() {  # <password> <file>, as in mysql-in-netns.sh
            ZELMORA_APP_PASSWORD="$1" "$ZELMORA_REFERENCE_TOOL" create-once
            registry >"$2"
            sql "DROP DATABASE zelmora"
        }
        administrator=zelmora_console_admin
        administrator_password='Rendszergazda-jelszó ő1'
        account_existed=$(sql "SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora' AND Host = 'localhost'")
        # The daily copy's account, which the commands that set zelmora's also set on Windows.
        copy_account_existed=$(sql "SELECT COUNT(*) FROM mysql.user WHERE User = 'zelmora_masolat' AND Host = 'localhost'")
        stop_server() {
            sql "DROP USER IF EXISTS '$administrator'@'localhost'" || true
            sql "DROP DATABASE IF EXISTS zelmora" || true
            [ "$account_existed" != 0 ] || sql "DROP USER IF EXISTS 'zelmora'@'localhost'" || true
            [ "$copy_account_existed" != 0 ] || sql "DROP USER IF EXISTS 'zelmora_masolat'@'localhost'" || true
        }
        ;;
    mysql)
        user=zelmora-console-mysql
        netns=zelmora-wine-console
        port=3306
        source "$here/mysql-in-netns.sh"
        server_login=(--socket="$socket" --user="$helper")
        administrator=root
        administrator_password='MySQL-root-konzol őrző űr'
        stop_server() { stop_mysql_in_netns; }
        ;;
    *) fail "unknown server $kind" ;;
esac

cleanup() {
    remove_wine_user
    stop_server
    rm -rf "$work"
}
trap cleanup EXIT

case "$kind" in
    machine)
        sql "DROP DATABASE IF EXISTS zelmora"
        sql "CREATE OR REPLACE USER '$administrator'@'localhost'
             IDENTIFIED VIA mysql_native_password USING PASSWORD('$administrator_password')"
        sql "GRANT ALL PRIVILEGES ON *.* TO '$administrator'@'localhost' WITH GRANT OPTION" ;;
    mysql) start_mysql_in_netns ;;
esac
make_wine_user
[ "$(sql "SELECT COUNT(*) FROM mysql.user WHERE User = '$user'")" = 0 ] || fail "the server has an account $user"

# The references, before root's password is set on MySQL (the tool logs in over the socket).
make_reference "$password" "$work/linux.sql"
make_reference "$piped_password" "$work/linux-piped.sql"
[ "$kind" != mysql ] || sql "ALTER USER 'root'@'localhost' IDENTIFIED WITH caching_sha2_password BY '$administrator_password'"

# Wine takes its locale from LANG through the C library, which needs the locale compiled.
mkdir "$work/locale"
localedef -i hu_HU -f UTF-8 "$work/locale/hu_HU.UTF-8" || fail "the Hungarian locale could not be compiled"
user_environment=(LANG=hu_HU.UTF-8 LOCPATH="$work/locale"
                  ZELMORA_ADMIN_USER="$administrator" ZELMORA_ADMIN_PASSWORD="$administrator_password")
install_program "$installer"
[ -f "$app/zelmora-setup-console.exe" ] || fail "the installer put no zelmora-setup-console.exe beside zelmora-setup.exe"
output="$work/prefix/drive_c/kimenet"   # C:\kimenet
install -d -o "$user" "$output"

# in_console <name> <line> [VAR=value...]: the line run by `wine cmd /c` as the Wine user, in a
# console, with the variables given. In the line %PROGRAM% is the installed console program,
# quoted, and %OUT% and %ERR% the files C:\kimenet\<name>.out and .err: quotes in cmd's own
# argument would reach it escaped (\"), as Wine builds a command line from Unix arguments,
# while quotes in a variable reach it as they are. Sets status to cmd's exit code, out and err to
# the files; what the console showed goes into <name>.console.
in_console() {
    local name=$1 line=$2; shift 2
    out="$output/$name.out" err="$output/$name.err" console="$output/$name.console"
    status=0
    as_user env SHELL=/bin/bash "$@" PROGRAM='"C:\Program Files\Zelmora Setup\zelmora-setup-console.exe"' \
        OUT="C:\\kimenet\\$name.out" ERR="C:\\kimenet\\$name.err" \
        script --quiet --return --command "$(printf '%q ' wine cmd /c "$line")" "$console" \
        </dev/null >/dev/null || status=$?
}
# without_console (program-under-wine.sh): the same, with no console.

# decoded <file> <code page>: the file's text in UTF-8, lines without their CR.
decoded() { iconv -f "$2" -t UTF-8 "$1" | tr -d '\r'; }
what_ran() {
    local file
    for file in "$out" "$err" "$console"; do
        echo "--- $(basename "$file") (as UTF-8, then its bytes):"
        cat "$file" 2>/dev/null
        od -An -c "$file" 2>/dev/null | head -n 20
    done
}
expect_status() {  # <what> <exit code>
    [ "$status" -eq "$2" ] || fail "$1: exit code $status from cmd, not $2"$'\n'"$(what_ran)"
}
expect_lines() {  # <what> <file> <code page> <line>...: the file holds exactly these lines
    local what=$1 file=$2 code_page=$3 expected actual; shift 3
    expected=$(printf '%s\n' "$@")
    actual=$(decoded "$file" "$code_page") \
        || fail "$what: $(basename "$file") is not in $code_page"$'\n'"$(what_ran)"
    [ "$actual" = "$expected" ] || fail "$what: $(basename "$file") read as $code_page is not as expected:" \
        $'\n'"$(diff <(echo "$expected") <(echo "$actual"))"$'\n'"$(what_ran)"
}
tables_created=("1.Bérlö tábla létrehozva" "2.Dij tábla létrehozva" "3.Egyenleg tábla létrehozva"
                "4.Hányad tábla létrehozva" "5.Kifizetés tábla létrehozva" "6.Meghatalmazás tábla létrehozva"
                "7.Tulajdonos tábla létrehozva" "8.Helyrajziszám tábla létrehozva")
created='Adatbázis létrehozás befejeződött.'
removed='Adatbázis törlése befejeződött.'
account_set='A zelmora fiók beállítása befejeződött. Az adatbázis adatai változatlanok maradtak.'
copy_made='A törlés előtt a program másolatot készített az adatbázisról:'
copy_made_before_restore='A visszaállítás előtt a program másolatot készített az adatbázisról:'
# The built-in login (the Windows login name) is refused; the administrator's is a step.
logged_in="Bejelentkezés adminisztrátorként: $administrator"
in_use_yes='A zelmora adatbázis használatban van; a --yes szerint a program előbb másolatot készít róla.'

expect_registry() {  # <what> <reference>
    registry >"$work/windows.sql"
    diff -u "$2" "$work/windows.sql" || fail "$1: the console program made another registry than the Linux build"
}
zelmora_logs_in() {  # <password>, over TCP as the registry application does
    "${in_netns[@]}" mariadb -h 127.0.0.1 -P 3306 -u zelmora -p"$1" zelmora -e 'SELECT 1' >/dev/null 2>&1
}
copies() { find -L "$work/prefix/drive_c" -name 'zelmora-*.sql' | sort; }
no_registry() { [ -z "$(sql "SHOW DATABASES LIKE 'zelmora'")" ]; }
rows() { mariadb-dump "${server_login[@]}" --skip-comments --skip-dump-date zelmora; }
office_rows() {  # the registry in use: rows of the office's own
    sql "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL)"
}
# Both run as the application account; the trigger marks new lessees without a note. They are
# made in the client's own session (the server's sql_mode), which the copies carry.
office_view_and_trigger() {
    sql "CREATE DEFINER = 'zelmora'@'localhost' VIEW zelmora.helyseges_berlok AS
           SELECT bNev, bHelyseg FROM zelmora.berlo WHERE bHelyseg IS NOT NULL;
         CREATE DEFINER = 'zelmora'@'localhost' TRIGGER zelmora.berlo_megjegyzes BEFORE INSERT ON zelmora.berlo
           FOR EACH ROW SET NEW.bMegjegyzes = IF(NEW.bMegjegyzes = '', 'felvéve', NEW.bMegjegyzes)"
}
# The copy whose path the run printed below the note (copy_made unless given): its Unix path in
# copy; it must be the only file of the folder given (Unix path), and the file's name the program's.
expect_copy() {  # <what> <code page> <folder> [<note>]
    local path note=${4:-$copy_made}
    path=$(decoded "$out" "$2" | sed -n "/^$note\$/{n;p}")
    [ -n "$path" ] || fail "$1: no copy's path printed"$'\n'"$(what_ran)"
    [[ "$path" == [Cc]:\\* ]] || fail "$1: the copy's path is not a full one: $path"
    copy="$work/prefix/drive_c/$(tr '\\' / <<<"${path:3}")"
    mapfile -t found < <(find -L "$3" -type f 2>/dev/null)
    [ "${#found[@]}" -eq 1 ] && [ "$(realpath "${found[0]}")" = "$(realpath -m "$copy")" ] \
        || fail "$1: not the one copy $path in $3: ${found[*]:-none}"
    [[ "$(basename "$copy")" =~ ^zelmora-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{4}\.sql$ ]] \
        || fail "$1: the copy is named $(basename "$copy")"
    echo "$1: the copy $path"
}
# Standard error of a run that made a copy: the copy's progress, then for --create the tables.
expect_copy_progress() {  # <what> <code page> <line>...
    local what=$1 code_page=$2 progress; shift 2
    progress=$(decoded "$err" "$code_page" | grep '^Másolat: ' || true)
    [ -n "$progress" ] && ! grep -qvE '^Másolat: ([0-9]|[1-9][0-9]|100)%$' <<<"$progress" \
        && [ "$(tail -n1 <<<"$progress")" = 'Másolat: 100%' ] \
        || fail "$what: the copy's progress is not as \"Másolat: N%\" lines up to 100%"$'\n'"$(what_ran)"
    expect_lines "$what" <(decoded "$err" "$code_page" | grep -v '^Másolat: ') UTF-8 "$@"
}

# cmd's console has the Hungarian OEM code page.
in_console chcp 'chcp >%OUT%'
expect_status "chcp" 0
[[ "$(decoded "$out" CP852)" == *": 852" ]] || fail "cmd's code page is not 852"$'\n'"$(what_ran)"
echo "the Wine user's console: code page 852"

# Usage: nothing sent to the server.
in_console no-argument '%PROGRAM% >%OUT% 2>%ERR%'
expect_status "no argument" 2
[ -s "$err" ] || fail "no argument: no help on standard error"$'\n'"$(what_ran)"
in_console wrong-option '%PROGRAM% --create --letrehoz >%OUT% 2>%ERR%' ZELMORA_APP_PASSWORD="$password"
expect_status "a wrong option" 2
[ -s "$err" ] || fail "a wrong option: nothing on standard error"$'\n'"$(what_ran)"
no_registry || fail "a wrong option: the registry database was created"
in_console no-password '%PROGRAM% --create >%OUT% 2>%ERR%'
expect_status "no application password" 5
no_registry || fail "no application password: the registry database was created"
echo "no argument and a wrong option: 2; no application password: 5; nothing created"

# --create with the password set in cmd, the outcome in code page 852.
in_console create-852 "set ZELMORA_APP_PASSWORD=$password& %PROGRAM% --create >%OUT% 2>%ERR%"
expect_status "--create" 0
expect_lines "--create" "$out" CP852 "$created"
expect_lines "--create" "$err" CP852 "$logged_in" "${tables_created[@]}"
expect_registry "--create" "$work/linux.sql"
zelmora_logs_in "$password" || fail "--create: zelmora cannot log in with the password set in cmd"
echo "--create: 0; \"$created\" and the eight tables' lines in code page 852; the Linux build's registry; zelmora logs in"

in_console create-utf8 'chcp 65001 >nul & %PROGRAM% --create >%OUT% 2>%ERR%' ZELMORA_APP_PASSWORD="$password"
expect_status "--create after chcp 65001" 0
expect_lines "--create after chcp 65001" "$out" UTF-8 "$created"
expect_lines "--create after chcp 65001" "$err" UTF-8 "$logged_in" "${tables_created[@]}"
expect_registry "--create after chcp 65001" "$work/linux.sql"
echo "--create after chcp 65001: 0; the same texts in UTF-8; the Linux build's registry"

# The registry in use. A copy goes by default into the user's Documents\Zelmora mentések.
documents="$work/prefix/drive_c/users/$user/Documents/Zelmora mentések"
documents_folder="C:\\users\\$user\\Documents\\Zelmora mentések"
office_rows
rows >"$work/in-use.sql"
in_console in-use '%PROGRAM% --create >%OUT% 2>%ERR%' ZELMORA_APP_PASSWORD="$password"
expect_status "--create on a registry in use" 6
refusal=$(decoded "$err" CP852)
for line in "A zelmora adatbázisban olyan adatok is vannak, amelyeket nem ez a program tett bele: valószínűleg a nyilvántartó program használja." \
            "    bérlők: 3 sor" "A program ezért nem változtatott semmit." "    $documents_folder"; do
    grep -qxF "$line" <<<"$refusal" || fail "--create on a registry in use: no line \"$line\""$'\n'"$(what_ran)"
done
rows >"$work/after-refusal.sql"
diff -u "$work/in-use.sql" "$work/after-refusal.sql" || fail "--create on a registry in use changed it"
echo "--create on a registry in use: 6, nothing changed; it said, in code page 852:"$'\n'"$refusal"

copy_folder='C:\Zelmora másolatok ő'
install -d -o "$user" "$work/prefix/drive_c/Zelmora másolatok ő"
in_console create-yes "%PROGRAM% --create --yes --copy-folder %FOLDER% >%OUT% 2>%ERR%" \
    ZELMORA_APP_PASSWORD="$password" FOLDER="\"$copy_folder\""
expect_status "--create --yes --copy-folder" 0
expect_copy "--create --yes --copy-folder" CP852 "$work/prefix/drive_c/Zelmora másolatok ő"
expect_lines "--create --yes --copy-folder" "$out" CP852 "$created" "$copy_made" "$copy_folder\\$(basename "$copy")"
expect_copy_progress "--create --yes --copy-folder" CP852 "$logged_in" "$in_use_yes" \
    "Másolat készül ebbe a mappába: $copy_folder" "${tables_created[@]}"
expect_registry "--create --yes --copy-folder" "$work/linux.sql"
sql "DROP DATABASE zelmora"
mariadb "${server_login[@]}" <"$copy" || fail "the copy in $copy_folder does not restore"
rows >"$work/restored.sql"
diff -u "$work/in-use.sql" "$work/restored.sql" || fail "the copy in $copy_folder restores another registry"
echo "--create --yes --copy-folder: 0; the copy there restores the rows; the Linux build's registry"

# A view and a trigger of the office's besides its rows, for the next copy to carry.
office_view_and_trigger
rows >"$work/in-use.sql"
grep -q 'VIEW `helyseges_berlok`' "$work/in-use.sql" && grep -q 'TRIGGER .*berlo_megjegyzes' "$work/in-use.sql" \
    || fail "the registry's dump shows no view or no trigger"

in_console remove-yes '%PROGRAM% --remove --yes >%OUT% 2>%ERR%'
expect_status "--remove --yes" 0
expect_copy "--remove --yes" CP852 "$documents"
expect_lines "--remove --yes" "$out" CP852 "$removed" "$copy_made" "$documents_folder\\$(basename "$copy")"
expect_copy_progress "--remove --yes" CP852 "$logged_in" "$in_use_yes" "Másolat készül ebbe a mappába: $documents_folder"
no_registry || fail "--remove --yes: the registry database is still there"
documents_copy=$copy
mariadb "${server_login[@]}" <"$copy" || fail "the copy in Documents\\Zelmora mentések does not restore"
rows >"$work/restored.sql"
diff -u "$work/in-use.sql" "$work/restored.sql" || fail "the copy in Documents\\Zelmora mentések restores another registry"
sql "DROP DATABASE zelmora"
echo "--remove --yes: 0; the copy in Documents\\Zelmora mentések restores the rows; the database gone"

# The same copy put back by the program itself, the account set up with it.
documents_copy_path="$documents_folder\\$(basename "$documents_copy")"
in_console restore "%PROGRAM% --restore %FILE% >%OUT% 2>%ERR%" \
    ZELMORA_APP_PASSWORD="$password" FILE="\"$documents_copy_path\""
expect_status "--restore" 0
decoded "$out" CP852 | grep -qxF "A másolat visszaállítása befejeződött." \
    || fail "--restore: no completion line"$'\n'"$(what_ran)"
for line in "    bérlők: 3 sor" "    1 nézet, 1 trigger"; do
    decoded "$out" CP852 | grep -qxF "$line" || fail "--restore: no line \"$line\""$'\n'"$(what_ran)"
done
rows >"$work/restored-by-program.sql"
diff -u "$work/in-use.sql" "$work/restored-by-program.sql" || fail "--restore brings back another registry"
zelmora_logs_in "$password" || fail "--restore: zelmora cannot log in with its password"
echo "--restore of that copy: 0; the rows, the view and the trigger back, zelmora logs in"

# The registry in use again, changed since that copy (the trigger marks the new lessee): the
# copy goes back over it only with --yes, after a copy of its own that holds the change.
sql "INSERT INTO zelmora.berlo (bNev) VALUES ('Később Ödön')"
rows >"$work/later.sql"
grep -q "'Később Ödön',.*'felvéve'" "$work/later.sql" || fail "the restored trigger did not mark the new lessee"
copies_before=$(copies)
in_console restore-in-use "%PROGRAM% --restore %FILE% >%OUT% 2>%ERR%" \
    ZELMORA_APP_PASSWORD="$password" FILE="\"$documents_copy_path\""
expect_status "--restore on a registry in use" 6
decoded "$err" CP852 | grep -qxF "    bérlők: 4 sor" \
    || fail "--restore on a registry in use: the rows are not named"$'\n'"$(what_ran)"
rows >"$work/after-refusal.sql"
diff -u "$work/later.sql" "$work/after-refusal.sql" || fail "--restore on a registry in use changed it"
[ "$(copies)" = "$copies_before" ] || fail "--restore on a registry in use made a copy"
before_restore_folder='C:\Visszaállítás előtt ű'
install -d -o "$user" "$work/prefix/drive_c/Visszaállítás előtt ű"
in_console restore-yes "%PROGRAM% --restore %FILE% --yes --copy-folder %FOLDER% >%OUT% 2>%ERR%" \
    ZELMORA_APP_PASSWORD="$password" FILE="\"$documents_copy_path\"" FOLDER="\"$before_restore_folder\""
expect_status "--restore --yes" 0
expect_copy "--restore --yes" CP852 "$work/prefix/drive_c/Visszaállítás előtt ű" "$copy_made_before_restore"
rows >"$work/restored-by-program.sql"
diff -u "$work/in-use.sql" "$work/restored-by-program.sql" || fail "--restore --yes brings back another registry"
zelmora_logs_in "$password" || fail "--restore --yes: zelmora cannot log in with its password"
sql "DROP DATABASE zelmora"
mariadb "${server_login[@]}" <"$copy" || fail "the copy made before --restore --yes does not restore"
rows >"$work/restored.sql"
diff -u "$work/later.sql" "$work/restored.sql" || fail "the copy made before --restore --yes holds another registry"
echo "--restore on a registry in use: 6, nothing changed, no copy; with --yes: 0, the copy's registry" \
     "back, and the copy made first holds the registry it replaced"
copies_before=$(copies)

# Copies changed by hand: a statement added before the rows. Refused before anything is sent
# (11), even with --yes: no copy, the registry as it was.
added_statements=("GRANT ALL PRIVILEGES ON *.* TO 'zelmora'@'%';"
                  "DROP DATABASE mysql;"
                  "DROP TABLE IF EXISTS mysql.db;")
for k in "${!added_statements[@]}"; do
    awk -v added="${added_statements[$k]}" '/^INSERT INTO / && !done { print added; done = 1 } { print }' \
        "$documents_copy" >"$output/atirt-$k.sql"
    grep -qxF "${added_statements[$k]}" "$output/atirt-$k.sql" || fail "no statement added to atirt-$k.sql"
    in_console "changed-$k" "%PROGRAM% --restore C:\\kimenet\\atirt-$k.sql --yes >%OUT% 2>%ERR%" \
        ZELMORA_APP_PASSWORD="$password"
    expect_status "--restore of a copy with \"${added_statements[$k]}\"" 11
    for line in "A program nem állítja vissza ezt a fájlt:" "Az adatbázis nem változott."; do
        decoded "$err" CP852 | grep -qxF "$line" \
            || fail "--restore of a copy with \"${added_statements[$k]}\": no line \"$line\""$'\n'"$(what_ran)"
    done
    rows >"$work/after-refusal.sql"
    diff -u "$work/later.sql" "$work/after-refusal.sql" || fail "a changed copy changed the registry"
    [ "$(copies)" = "$copies_before" ] || fail "a changed copy was refused after a copy was made"
done
echo "copies with a GRANT, a DROP DATABASE mysql or another database's table added: 11, nothing changed, no copy"

# Copies that pass the check but that the server refuses on the way: a lessee's key twice (the
# rows still as many as the copy's last line says), and a view of a table the copy has not,
# made after the copy's tables took the registry's place. Each time the registry stays as it was,
# with the password it had, and no database of the restore's own is left.
key_twice="$output/kulcs-ketszer.sql"
awk '/^INSERT INTO `berlo` / { inside = 1; row = 0; print; next }
     inside && ++row == 1 { match($0, /^\([0-9]+,/); key = substr($0, 1, RLENGTH) }
     inside && row == 2 { sub(/^\([0-9]+,/, key) }
     inside && /;$/ { inside = 0 }
     { print }' "$documents_copy" >"$key_twice"
view_refused="$output/nezet-tabla-nelkul.sql"
perl -0777 -pe 's/(VIEW (`zelmora`\.)?`helyseges_berlok` AS .*?) from (`zelmora`\.)?`berlo`/$1 from `nincs_ilyen`/s' \
    "$documents_copy" >"$view_refused"
for file in "$key_twice" "$view_refused"; do
    [ "$(wc -l <"$file")" = "$(wc -l <"$documents_copy")" ] && [ "$(diff "$documents_copy" "$file" | grep -c '^>')" = 1 ] \
        || fail "$(basename "$file") is not the copy with one line changed:"$'\n'"$(diff "$documents_copy" "$file")" \
                $'\n'"the copy's lines of the view: $(grep -n helyseges_berlok "$documents_copy")"
done
for file in "$key_twice" "$view_refused"; do
    name=$(basename "$file" .sql)
    in_console "$name" "%PROGRAM% --restore C:\\kimenet\\$name.sql --yes --copy-folder %FOLDER% >%OUT% 2>%ERR%" \
        ZELMORA_APP_PASSWORD="$piped_password" FOLDER="\"$before_restore_folder\""
    expect_status "--restore of $name" 1
    rows >"$work/after-failure.sql"
    diff -u "$work/later.sql" "$work/after-failure.sql" || fail "--restore of $name: the registry changed"
    [ -z "$(sql "SHOW DATABASES LIKE 'zelmora\_visszaallitas%'")" ] \
        || fail "--restore of $name left a database of its own: $(sql "SHOW DATABASES LIKE 'zelmora\_%'")"
    zelmora_logs_in "$password" || fail "--restore of $name: zelmora no longer logs in with the password it had"
    echo "--restore of $name: 1, the registry as it was, no database of its own left; it said:"
    decoded "$err" CP852 | grep -v '^Másolat: \|^Visszaállítás: ' || true
done
sql "DROP DATABASE zelmora"

# The password piped from a file, as Notepad writes it.
printf '%s\r\n' "$piped_password" >"$output/jelszo.txt"
in_console password-stdin 'type C:\kimenet\jelszo.txt | %PROGRAM% --create --password-stdin >%OUT% 2>%ERR%'
expect_status "--create --password-stdin" 0
expect_lines "--create --password-stdin" "$out" CP852 "$created"
expect_registry "--create --password-stdin" "$work/linux-piped.sql"
zelmora_logs_in "$piped_password" || fail "--password-stdin: zelmora cannot log in with the piped password"
! zelmora_logs_in "$password" || fail "--password-stdin: zelmora still logs in with the earlier password"
echo "type file | --create --password-stdin: 0; the Linux build's registry; zelmora logs in with the piped password only"

# The outcome written to the console itself, which the terminal shows in UTF-8.
copies_before=$(copies)
in_console remove '%PROGRAM% --remove 2>%ERR%'
expect_status "--remove" 0
no_registry || fail "--remove: the registry database is still there"
sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$console" | grep -qF "$removed" \
    || fail "--remove: \"$removed\" not on the console"$'\n'"$(what_ran)"
[ "$(copies)" = "$copies_before" ] || fail "--remove: a copy was made"
echo "--remove: 0; \"$removed\" on the console; the database gone"

# The office's rows back (the first copy), and zelmora's password changed behind the program's back.
mariadb "${server_login[@]}" <"$copy"
sql "ALTER USER 'zelmora'@'localhost' IDENTIFIED BY 'elfelejtett jelszó'"
rows >"$work/in-use.sql"
copies_before=$(copies)
without_console account-only '%PROGRAM% --account-only >%OUT% 2>%ERR%' ZELMORA_APP_PASSWORD="$password"
expect_status "--account-only" 0
expect_lines "--account-only" "$out" UTF-8 "$account_set"
rows >"$work/account-only.sql"
cmp "$work/in-use.sql" "$work/account-only.sql" || fail "--account-only changed the registry: $(diff "$work/in-use.sql" "$work/account-only.sql")"
zelmora_logs_in "$password" || fail "--account-only: zelmora does not log in with the password set again"
[ "$(copies)" = "$copies_before" ] || fail "--account-only made a copy"
echo "--account-only without a console: 0; \"$account_set\" in UTF-8; the password set again, the registry as it was, no copy"
