#!/usr/bin/env bash
# daily_copy_test.sh <installer.exe>
# The daily copy on Windows under Wine, against Oracle's MySQL 9.7 in a network namespace of the
# test's own (mysql-in-netns.sh; root with caching_sha2_password), as an ordinary Unix user made
# for the test:
#   - the silent install (/S) registers the Task Scheduler task "Zelmora napi másolat" and writes
#     bekapcsolva=true into C:\ProgramData\Zelmora\napi-masolat.ini. Wine's schtasks takes the
#     task only from an XML definition (/Create /XML; its /SC form and /Query it does not know),
#     and keeps of it the description and the settings but not the trigger, the account or the
#     command: the test reads the command from the description, which names it, and runs it
#     by hand (the 12:30 trigger, SYSTEM and the highest run level hold only on a real Windows);
#   - --create with the administrator in ZELMORA_ADMIN_* also makes 'zelmora_masolat'@'localhost'
#     with the read-only grants and C:\ProgramData\Zelmora\zelmora-masolat.cnf with its login;
#   - the task's command, with no administrator given, logs in with that file as zelmora_masolat
#     and makes a copy of the registry in use (rows, a view, a trigger, a procedure of the
#     office's), checked by the program, that restores the office's rows; with the account's
#     password changed behind the program's back it is refused (4) and makes no copy;
#   - /S /NAPIMASOLAT=0 over it: bekapcsolva=false, the task gone, the account's file kept;
#     /NAPIMASOLAT=1: the task back;
#   - the uninstaller deletes the task and the settings file; the account's file stays.
# The Unix user, the MySQL server and its namespace and the work folder are removed again, also
# when the test fails.
set -euo pipefail
installer=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "windows_daily_copy: needs root" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
password='Napi-jelszó őrző űr 3'
administrator=root
administrator_password='MySQL-root-napi őrző űr'
work=$(mktemp -d /tmp/zelmora-wine-daily.XXXXXX)
chmod 0755 "$work"
source "$here/../../scripts/lib/wait-for.sh"
source "$here/program-under-wine.sh"
DISPLAY=${DISPLAY:-}

user=zelmora-napi
netns=zelmora-wine-daily
port=3306
source "$here/mysql-in-netns.sh"

cleanup() {
    remove_wine_user
    stop_mysql_in_netns
    rm -rf "$work"
}
trap cleanup EXIT

start_mysql_in_netns
make_wine_user
sql "ALTER USER 'root'@'localhost' IDENTIFIED WITH caching_sha2_password BY '$administrator_password'"
user_environment=()
install_program "$installer"
drive="$work/prefix/drive_c"
home="$drive/ProgramData/Zelmora"
task="$drive/windows/system32/tasks/Zelmora napi másolat"
ini="$home/napi-masolat.ini"
cnf="$home/zelmora-masolat.cnf"
output="$drive/kimenet"   # C:\kimenet
install -d -o "$user" "$output"

setting() { tr -d '\r' <"$ini" | sed -n 's/^bekapcsolva=//p'; }
expect_task() {  # <what>: the task is there, and its command is the installed console program's
    [ -f "$task" ] || fail "$1: no task $task: $(ls "$(dirname "$task")" 2>&1)"
    task_command=$(sed -n 's|.*<Description>Zelmora napi másolat: \(.*\)</Description>.*|\1|p' "$task")
    [ "$task_command" = '"C:\Program Files\Zelmora Setup\zelmora-setup-console.exe" --copy --daily' ] \
        || fail "$1: the task's command is [$task_command]"$'\n'"$(cat "$task")"
    grep -q '<StartWhenAvailable>true</StartWhenAvailable>' "$task" || fail "$1: the task does not start when missed"
}
expect_task "the silent install"
[ "$(setting)" = true ] || fail "the silent install: bekapcsolva is [$(setting)]"
[ ! -e "$cnf" ] || fail "the installer made the account's file"
echo "install: the task \"Zelmora napi másolat\" runs $task_command; bekapcsolva=true"

what_ran() { for file in "$out" "$err"; do echo "--- $(basename "$file"):"; cat "$file" 2>/dev/null; done; }
expect_status() { [ "$status" -eq "$2" ] || fail "$1: exit code $status, not $2"$'\n'"$(what_ran)"; }

without_console create '%PROGRAM% --create >%OUT% 2>%ERR%' ZELMORA_APP_PASSWORD="$password" \
    ZELMORA_ADMIN_USER="$administrator" ZELMORA_ADMIN_PASSWORD="$administrator_password"
expect_status "--create" 0
grep -q 'Megjegyzés' "$err" && fail "--create: a note on the copy account"$'\n'"$(what_ran)"
[ -f "$cnf" ] || fail "--create made no $cnf"
[ "$(tr -d '\r' <"$cnf" | sed -n '1p;2p')" = $'[client]\nuser=zelmora_masolat' ] || fail "the account's file: $(cat "$cnf")"
grep -q '^password="[^"]\{32\}"$' "$cnf" || fail "the account's file has no password of 32 characters"
grants=$(sql "SHOW GRANTS FOR 'zelmora_masolat'@'localhost'")
expected_grants="GRANT USAGE ON *.* TO \`zelmora_masolat\`@\`localhost\`
GRANT SHOW_ROUTINE ON *.* TO \`zelmora_masolat\`@\`localhost\`
GRANT SELECT, LOCK TABLES, SHOW VIEW, EVENT, TRIGGER ON \`zelmora\`.* TO \`zelmora_masolat\`@\`localhost\`"
[ "$grants" = "$expected_grants" ] || fail "the copy account's grants:"$'\n'"$(diff <(echo "$expected_grants") <(echo "$grants"))"
echo "--create: the copy account with its grants, and its option file"

# The registry in use: rows, a view, a trigger and a procedure of the office's.
sql "INSERT INTO zelmora.berlo (bNev, bHelyseg) VALUES ('Kővári Ödön', 'Őrbottyán'), ('Szűcs Éva', NULL);
     CREATE DEFINER = 'zelmora'@'localhost' VIEW zelmora.helyseges_berlok AS
       SELECT bNev, bHelyseg FROM zelmora.berlo WHERE bHelyseg IS NOT NULL;
     CREATE DEFINER = 'zelmora'@'localhost' TRIGGER zelmora.berlo_megjegyzes BEFORE INSERT ON zelmora.berlo
       FOR EACH ROW SET NEW.bMegjegyzes = IFNULL(NEW.bMegjegyzes, '');
     CREATE DEFINER = 'zelmora'@'localhost' PROCEDURE zelmora.berlok_szama() SELECT COUNT(*) FROM zelmora.berlo"
rows_before=$(sql "SELECT bNev, IFNULL(bHelyseg, '-') FROM zelmora.berlo ORDER BY IDb")

# The task's command as the task would run it, with no administrator given.
without_console daily '%TASK_COMMAND% >%OUT% 2>%ERR%' TASK_COMMAND="$task_command"
expect_status "the task's command" 0
grep -q '^Bejelentkezés a napi másolat fiókjával (zelmora_masolat): C:\\ProgramData\\Zelmora\\zelmora-masolat.cnf' "$err" \
    || fail "the task's command did not log in with the copy account's file"$'\n'"$(what_ran)"
path=$(tr -d '\r' <"$out")
[[ "$path" == 'C:\ProgramData\Zelmora\Napi másolatok\zelmora-napi-'*.sql ]] || fail "the copy's path is [$path]"$'\n'"$(what_ran)"
copy="$drive/$(tr '\\' / <<<"${path:3}")"
[ -f "$copy" ] || fail "no copy at $copy"
grep -q 'bérlők: 3 sor' "$err" || fail "the copy's check did not name the rows"$'\n'"$(what_ran)"
for object in 'VIEW (`zelmora`\.)?`helyseges_berlok`' 'TRIGGER `berlo_megjegyzes`' 'PROCEDURE `berlok_szama`'; do
    grep -qE "$object" "$copy" || fail "the copy has no $object:"$'\n'"$(grep -v '^INSERT\|^(' "$copy")"
done
sql "DROP DATABASE zelmora"
mariadb --socket="$socket" --user="$helper" <"$copy" || fail "the copy does not restore"
[ "$(sql "SELECT bNev, IFNULL(bHelyseg, '-') FROM zelmora.berlo ORDER BY IDb")" = "$rows_before" ] \
    || fail "the copy restored other rows"
grep -q '^eredmeny=ok' <(tr -d '\r' <"$home/napi-masolat-allapot.ini") \
    || fail "the daily run's status: $(cat "$home/napi-masolat-allapot.ini" 2>&1)"
echo "the task's command: logged in as zelmora_masolat, the copy $path, restoring the office's rows"

# The account's password changed behind the program's back: refused, no copy.
sql "ALTER USER 'zelmora_masolat'@'localhost' IDENTIFIED BY 'mas-jelszo-1'"
without_console refused '%TASK_COMMAND% >%OUT% 2>%ERR%' TASK_COMMAND="$task_command"
expect_status "the task's command with another password" 4
[ "$(find "$home/Napi másolatok" -type f | wc -l)" -eq 1 ] || fail "a refused login made a copy"
echo "the task's command with the account's password changed: refused (4), no copy"

# Without the task, then with it again.
as_user wine "$work/$(basename "$installer")" /S /NAPIMASOLAT=0
as_user wineserver -w
[ ! -e "$task" ] || fail "/NAPIMASOLAT=0 left the task"
[ "$(setting)" = false ] || fail "/NAPIMASOLAT=0: bekapcsolva is [$(setting)]"
[ -f "$cnf" ] || fail "/NAPIMASOLAT=0 removed the account's file"
echo "/NAPIMASOLAT=0: no task, bekapcsolva=false, the account's file kept"
as_user wine "$work/$(basename "$installer")" /S /NAPIMASOLAT=1
as_user wineserver -w
expect_task "/NAPIMASOLAT=1"
[ "$(setting)" = true ] || fail "/NAPIMASOLAT=1: bekapcsolva is [$(setting)]"
echo "/NAPIMASOLAT=1: the task again, bekapcsolva=true"

as_user wine "$drive/Program Files/Zelmora Setup/Uninstall.exe" /S
as_user wineserver -w
wait_for 60 test ! -e "$drive/Program Files/Zelmora Setup/zelmora-setup.exe" || fail "the uninstaller did not run"
[ ! -e "$task" ] || fail "the uninstaller left the task"
[ ! -e "$ini" ] || fail "the uninstaller left napi-masolat.ini"
[ -f "$cnf" ] || fail "the uninstaller removed the account's file"
echo "uninstalled: no task, no settings file; the account's file kept"
