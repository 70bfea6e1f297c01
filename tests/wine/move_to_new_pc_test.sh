#!/usr/bin/env bash
# move_to_new_pc_test.sh <installer.exe>
# An office moving to a new PC. Each PC's server is in a network namespace of its own, on
# 127.0.0.1:3306 there:
#   the old PC  Oracle's MySQL 9.7 (mysql-in-netns.sh), root with caching_sha2_password, and the
#               installed console program zelmora-setup-console.exe run from `wine cmd /c` by an
#               ordinary Unix user made for the test;
#   the new PC  MariaDB 11.8 (scripts/server-chroot.sh), root over the socket, and the Linux
#               program (ZELMORA_LINUX_PROGRAM, the Linux build's zelmora-setup).
# On the old PC: --create with a password with ő and ű; the office's own rows with Hungarian
# text in each of the eight tables, a table, a view, a trigger and a function of its own; then
# --copy --copy-folder "C:\Áttérés ő": 0, the copy's path alone on standard output, the copy the
# only file of that folder. The file is carried to the new PC, where
# `zelmora-setup --restore FILE` (ZELMORA_APP_PASSWORD the same password) must give 0, and then:
#   - zelmora logs in with its password over TCP and reads the office's rows;
#   - each table has the old one's engine, rows and content digest (the rows as the same client,
#     the machine's mariadb-dump, writes them, in primary key order). CHECKSUM TABLE is only
#     printed beside: for a row with a NULL in a fixed-width column (INT, CHAR, DATE, DECIMAL,
#     TEXT) MySQL 9.7 and MariaDB 11.8 give different checksums for the same rows (MariaDB's
#     is the same for an INT NULL and a CHAR(1) NULL: it leaves out a NULL field's bytes), and
#     the same where the NULLs are in VARCHAR columns only, or there are none;
#   - the view has the old one's rows, definer, security and check option, and its definition
#     is the one the new server makes of the old server's text;
#   - the trigger and the function have the old ones' definitions; a lessee added by zelmora
#     on both PCs comes out the same (the trigger fired), and so does the function's answer.
# Environment: ZELMORA_LINUX_PROGRAM, ZELMORA_REFERENCE_TOOL (the Linux create_sequence_tool,
# whose registry the console program's --create must equal). The servers, their namespaces, the
# Unix user and the work folder are removed again, also when the test fails.
set -euo pipefail
installer=$(realpath "$1")
: "${ZELMORA_LINUX_PROGRAM:?ZELMORA_LINUX_PROGRAM must name the Linux zelmora-setup}"
: "${ZELMORA_REFERENCE_TOOL:?ZELMORA_REFERENCE_TOOL must name the Linux create_sequence_tool}"
[ "$(id -u)" -eq 0 ] || { echo "windows_move_to_new_pc: needs root" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
user=zelmora-wine-move
netns=zelmora-wine-move-old
port=3306
new_netns=zelmora-wine-move-new
password='Áttérés-jelszó őrző űr 3'
root_password='Régi gép root ő ű 9'
work=$(mktemp -d /tmp/zelmora-wine-move.XXXXXX)
chmod 0755 "$work"
source "$here/../../scripts/lib/wait-for.sh"
source "$here/program-under-wine.sh"
source "$here/mysql-in-netns.sh"
# program-under-wine.sh passes DISPLAY on; the console program needs none.
DISPLAY=${DISPLAY:-}
new_options=(mariadb --port 3306 --netns "$new_netns")
new_socket=$("${server[@]}" env "${new_options[@]}" | sed -n 's/^MYSQL_UNIX_PORT=//p')

cleanup() {
    remove_wine_user
    stop_mysql_in_netns
    "${server[@]}" stop "${new_options[@]}" || true
    ip netns delete "$new_netns" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The test's own reads: <pc> old or new; both through the machine's client, as an
# administrator over the socket.
login() {
    case "$1" in
        old) echo --socket="$socket" --user="$helper" ;;
        new) echo --socket="$new_socket" --user=root ;;
    esac
}
query() {  # <pc> <statements>
    # shellcheck disable=SC2046
    mariadb $(login "$1") --default-character-set=utf8mb4 --batch --skip-column-names -e "$2"
}
# as_zelmora <pc> <statements>: the registry application's login, over TCP on that PC.
as_zelmora() {
    local namespace=$netns
    [ "$1" = old ] || namespace=$new_netns
    ip netns exec "$namespace" mariadb -h 127.0.0.1 -P 3306 -u zelmora -p"$password" zelmora \
        --default-character-set=utf8mb4 --batch --skip-column-names -e "$2"
}

start_mysql_in_netns
ip netns delete "$new_netns" 2>/dev/null || true
ip netns add "$new_netns"
ip -n "$new_netns" link set lo up
"${server[@]}" start "${new_options[@]}"
make_wine_user
make_reference "$password" "$work/linux.sql"
sql "ALTER USER 'root'@'localhost' IDENTIFIED WITH caching_sha2_password BY '$root_password'"
user_environment=(ZELMORA_ADMIN_USER=root ZELMORA_ADMIN_PASSWORD="$root_password")
install_program "$installer"
output="$work/prefix/drive_c/kimenet"   # C:\kimenet
install -d -o "$user" "$output"

what_ran() {
    local file
    for file in "$out" "$err"; do
        echo "--- $(basename "$file"):"
        tr -d '\r' <"$file" 2>/dev/null || true
    done
}

# The old PC: the registry made by the console program.
without_console create '%PROGRAM% --create >%OUT% 2>%ERR%' ZELMORA_APP_PASSWORD="$password"
[ "$status" -eq 0 ] || fail "--create on the old PC: exit code $status"$'\n'"$(what_ran)"
registry >"$work/windows.sql"
diff -u "$work/linux.sql" "$work/windows.sql" || fail "--create on the old PC made another registry than the Linux build"
echo "the old PC: --create gives the Linux build's registry"

# The office's own records: rows in each of the eight tables (latin2 letters, ő and ű among
# them, quotes, a backslash, NULLs, dates, fractions), a table of its own (InnoDB, the server's
# utf8mb4 default), a view, a trigger and a function. The view, the trigger and the function
# run as the application account, made in the client's own session (the server's sql_mode).
query old "
    INSERT INTO zelmora.berlo (bNev, bIrszam, bHelyseg, bUtca, bAdoszam, bDij, bAdo, bMegjegyzes) VALUES
      ('Kővári Ödön', '9024', 'Győr', 'Szőlő u. 12.', '87654321-2-08', 1200, 27, 'Fizetett: \"készpénz\"'),
      ('Szűcs Éva', NULL, 'Őrbottyán', 'Fő út 1/A', '', NULL, 0, 'Mezőtúr\\\\Túrkeve'),
      ('Tűzoltó Ügyvéd Árpád', '6000', 'Kecskemét', NULL, '11112222-3-03', 0, NULL, '');
    INSERT INTO zelmora.dij (dKod, dBerlokod, dHkod, dEv, dFt) VALUES
      ('D2', '2', '40002', '2026', 1200), ('D3', '3', '40003', '2027', NULL);
    INSERT INTO zelmora.egyenleg (ejNevkod, edHkod, edEv, edFt, ekKod, ekDatum, ekKiFt, ekBizszam) VALUES
      ('2', '40002', '2026', 1200, 'K2', '2026-12-31', 600, 'Ő-0001'), ('3', '40003', '2027', NULL, '', NULL, NULL, NULL);
    INSERT INTO zelmora.hanyad (hKod, hBERLOkod, hHRSZkod, hNEVkod, hBhat, hHanyada, hHanyad, hJogcim, hJogallas, hha, hAK, hDij, hMegjegyzes) VALUES
      ('40002', '2', '20002', '30002', 'végzés', 1, 3, 'öröklés', 'tulajdonos', 1.2345, 17.25, 400, 'Űrlap szerint'),
      ('40003', '3', '20003', '30002', 'szerződés', 2, 3, 'adásvétel', 'haszonélvező', 0.0001, 0, NULL, NULL);
    INSERT INTO zelmora.kifiz (kKod, kBerlokod, kNevKod, kDatum, kKiFt, kBizszam, kSzoveg) VALUES
      ('10002', '2', '30002', '2027-01-15', 600, 'KP-ő-1', 'Első részlet, ő és ű');
    INSERT INTO zelmora.meghatalm (mMkod, mMzottKod, mMzoKod, mHrszKod, mBerloKod, mHkod, mJel) VALUES
      ('M1', '30003', '30002', '20002', '2', '40002', 'Ő'), ('M2', '30002', '30003', '20003', '3', '40003', NULL);
    INSERT INTO zelmora.tulaj (jKod, jBERLOKod, jNeve, jAnyja, jSzul, jIrszam, jHelyseg, jUtca, jMegjegyzes, jAdoazon) VALUES
      ('30002', '2', 'Bőrös Gyűrű', 'Öreg Anna', '1951', '8200', 'Veszprém', 'Óváros tér 3.', 'özvegy', '8123456789'),
      ('30003', '3', 'Hűvös Lőrinc', 'Fűz Irén', '1978', NULL, 'Sárospatak', '', NULL, '');
    INSERT INTO zelmora.hrsz (tKod, tBERLOKod, tHRSZ, tMuvag, tMo, tTelepules, tFekves, tHA, tAK, tHanyad, tMegjegyzes) VALUES
      ('20002', '2', '0123/4', 'rét', '2', 'Győr', 'külterület', 3.5, 12.75, 3, 'Őszi szántás'),
      ('20003', '3', '567', 'szőlő', NULL, 'Tokaj', 'belterület', 0.4321, 9.8, 1, '');
    CREATE TABLE zelmora.iroda_jegyzet (id INT AUTO_INCREMENT PRIMARY KEY, mikor DATETIME NOT NULL,
        szoveg TEXT, osszeg DECIMAL(12, 2)) ENGINE=InnoDB;
    INSERT INTO zelmora.iroda_jegyzet (mikor, szoveg, osszeg) VALUES
      ('2027-01-02 12:30:00', 'Árvíztűrő tükörfúrógép ŐŰ', 1234.50), ('2027-01-03 08:00:00', NULL, NULL);
    CREATE DEFINER = 'zelmora'@'localhost' VIEW zelmora.helyseges_berlok AS
      SELECT bNev, bHelyseg FROM zelmora.berlo WHERE bHelyseg IS NOT NULL;
    CREATE DEFINER = 'zelmora'@'localhost' TRIGGER zelmora.berlo_megjegyzes BEFORE INSERT ON zelmora.berlo
      FOR EACH ROW SET NEW.bMegjegyzes = IF(NEW.bMegjegyzes = '', CONCAT('felvéve: ', NEW.bHelyseg), NEW.bMegjegyzes);
    CREATE DEFINER = 'zelmora'@'localhost' FUNCTION zelmora.berlok_szama(helyseg VARCHAR(45)) RETURNS INT
      READS SQL DATA RETURN (SELECT COUNT(*) FROM zelmora.berlo WHERE bHelyseg = helyseg)"
as_zelmora old 'SELECT 1' >/dev/null || fail "zelmora cannot log in on the old PC"

# The copy, into a folder with ő in its name; the path alone on standard output.
copy_folder='C:\Áttérés ő'
install -d -o "$user" "$work/prefix/drive_c/Áttérés ő"
without_console copy '%PROGRAM% --copy --copy-folder %FOLDER% >%OUT% 2>%ERR%' FOLDER="\"$copy_folder\""
[ "$status" -eq 0 ] || fail "--copy on the old PC: exit code $status"$'\n'"$(what_ran)"
mapfile -t printed < <(tr -d '\r' <"$out")
[ "${#printed[@]}" -eq 1 ] && [[ "${printed[0]}" =~ ^"$copy_folder"\\zelmora-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{4}\.sql$ ]] \
    || fail "--copy: standard output is not the copy's path alone"$'\n'"$(what_ran)"
copy="$work/prefix/drive_c/$(tr '\\' / <<<"${printed[0]:3}")"
mapfile -t found < <(find "$work/prefix/drive_c/Áttérés ő" -type f)
[ "${#found[@]}" -eq 1 ] && [ "${found[0]}" = "$copy" ] \
    || fail "--copy: not the one copy ${printed[0]} in $copy_folder: ${found[*]:-none}"
tr -d '\r' <"$err" | grep -qxF 'bérlők: 4 sor' || fail "--copy: the lessees' rows are not named"$'\n'"$(what_ran)"
echo "the old PC: --copy gives 0 and ${printed[0]}; it said:"$'\n'"$(tr -d '\r' <"$err")"

# picture <pc> <folder>: what the checks compare, into the folder: each table's engine, rows and
# content digest (tables.txt, with the rows in rows-TABLE.sql), CHECKSUM TABLE (checksums.txt),
# the view's rows and attributes, the trigger's and the function's definitions.
picture() {
    local pc=$1 folder=$2 table engine
    mkdir -p "$folder"
    : >"$folder/tables.txt"
    while read -r table engine; do
        # shellcheck disable=SC2046
        mariadb-dump $(login "$pc") --default-character-set=utf8mb4 --no-create-info --skip-triggers \
            --compact --skip-extended-insert --order-by-primary --hex-blob zelmora "$table" \
            | grep '^INSERT INTO ' >"$folder/rows-$table.sql" || true
        echo "$table $engine $(wc -l <"$folder/rows-$table.sql") $(sha256sum <"$folder/rows-$table.sql" | cut -c1-64)" \
            >>"$folder/tables.txt"
    done < <(query "$pc" "SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES
                          WHERE TABLE_SCHEMA = 'zelmora' AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME")
    query "$pc" "$(sed -n 's/^\([a-z_]*\) .*/CHECKSUM TABLE zelmora.\1 EXTENDED;/p' "$folder/tables.txt")" \
        >"$folder/checksums.txt"
    query "$pc" "SELECT * FROM zelmora.helyseges_berlok ORDER BY bNev" >"$folder/view-rows.txt"
    query "$pc" "SELECT TABLE_NAME, DEFINER, SECURITY_TYPE, CHECK_OPTION, IS_UPDATABLE FROM information_schema.VIEWS
                 WHERE TABLE_SCHEMA = 'zelmora'" >"$folder/view.txt"
    query "$pc" "SELECT VIEW_DEFINITION FROM information_schema.VIEWS WHERE TABLE_SCHEMA = 'zelmora'" \
        >"$folder/view-definition.txt"
    query "$pc" "SELECT TRIGGER_NAME, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, ACTION_TIMING, ACTION_ORIENTATION,
                        ACTION_ORDER, DEFINER, ACTION_STATEMENT FROM information_schema.TRIGGERS
                 WHERE TRIGGER_SCHEMA = 'zelmora'" >"$folder/trigger.txt"
    query "$pc" "SELECT ROUTINE_NAME, ROUTINE_TYPE, DATA_TYPE, IS_DETERMINISTIC, SQL_DATA_ACCESS, SECURITY_TYPE,
                        DEFINER, ROUTINE_DEFINITION FROM information_schema.ROUTINES
                 WHERE ROUTINE_SCHEMA = 'zelmora'" >"$folder/routine.txt"
}
# same <what> <file>: the file alike in both pictures.
same() {
    diff -u "$work/old/$2" "$work/new/$2" || fail "after the move: $1 not as on the old PC"
}
picture old "$work/old"
# The pictures hold what the office put there: a picture that missed it would compare nothing.
for table in berlo dij egyenleg hanyad kifiz meghatalm tulaj hrsz iroda_jegyzet; do
    grep -q "^$table [A-Za-z]* [1-9]" "$work/old/tables.txt" || fail "the old PC's picture has no rows of $table"
done
grep -qF 'Kővári Ödön' "$work/old/rows-berlo.sql" && grep -qF 'Kővári Ödön' "$work/old/view-rows.txt" \
    && grep -q berlo_megjegyzes "$work/old/trigger.txt" && grep -q berlok_szama "$work/old/routine.txt" \
    || fail "the old PC's picture misses the office's rows, view, trigger or function"

# Carried to the new PC, and restored there by the Linux program.
carried="$work/pendrive ő/$(basename "$copy")"
mkdir "$work/pendrive ő"
cp "$copy" "$carried"
restore_status=0
env -u DISPLAY -u WAYLAND_DISPLAY MYSQL_UNIX_PORT="$new_socket" MYSQL_TCP_PORT=3306 \
    ZELMORA_APP_PASSWORD="$password" "$ZELMORA_LINUX_PROGRAM" --restore "$carried" \
    --copy-folder "$work/new-pc-copies" >"$work/restore.out" 2>"$work/restore.err" || restore_status=$?
[ "$restore_status" -eq 0 ] || fail "--restore on the new PC: exit code $restore_status"$'\n'"$(cat "$work/restore.out" "$work/restore.err")"
[ ! -e "$work/new-pc-copies" ] || fail "--restore on the new PC made a copy, with no registry there"
echo "the new PC: --restore gives 0; it said:"$'\n'"$(cat "$work/restore.out")"

# The registry application logs in on the new PC and reads the office's rows.
[ "$(as_zelmora new "SELECT bHelyseg FROM berlo WHERE bNev = 'Kővári Ödön'")" = 'Győr' ] \
    || fail "zelmora cannot log in with its password on the new PC, or does not read the office's rows"
echo "the new PC: zelmora logs in with its password and reads the office's rows"

picture new "$work/new"
for table in $(cut -d' ' -f1 "$work/old/tables.txt"); do
    diff -u "$work/old/rows-$table.sql" "$work/new/rows-$table.sql" || true
done
same "the tables' engines, rows and digests" tables.txt
echo "each table's engine, rows and content digest as on the old PC:"$'\n'"$(cat "$work/new/tables.txt")"
# CHECKSUM TABLE of the same rows, as each server computes it.
if cmp -s "$work/old/checksums.txt" "$work/new/checksums.txt"; then
    echo "CHECKSUM TABLE the same on both servers"
else
    echo "CHECKSUM TABLE on the old PC (MySQL) and the new (MariaDB), for the same rows:"
    paste "$work/old/checksums.txt" <(cut -f2 "$work/new/checksums.txt")
fi

same "the view's rows" view-rows.txt
same "the view's definer, security and check option" view.txt
# The new server writes a view's definition in its own way: the restored one must be what it
# makes of the old server's text.
query new "CREATE DATABASE zelmora_atteres_minta;
           CREATE VIEW zelmora_atteres_minta.helyseges_berlok AS $(cat "$work/old/view-definition.txt")"
[ "$(query new "SELECT VIEW_DEFINITION FROM information_schema.VIEWS WHERE TABLE_SCHEMA = 'zelmora_atteres_minta'")" \
  = "$(cat "$work/new/view-definition.txt")" ] \
    || fail "after the move: the view's definition is not the old one's:"$'\n'"old: $(cat "$work/old/view-definition.txt")" \
            $'\n'"new: $(cat "$work/new/view-definition.txt")"
query new "DROP DATABASE zelmora_atteres_minta"
echo "the view: its rows, attributes and definition as on the old PC"
same "the trigger" trigger.txt
same "the function" routine.txt

# The registry application adds the same lessee on both PCs: the trigger fills its note.
for pc in old new; do
    as_zelmora "$pc" "INSERT INTO berlo (bNev, bHelyseg) VALUES ('Új Gépű Örs', 'Győr')"
    as_zelmora "$pc" "SELECT berlok_szama('Győr'), berlok_szama('Őrbottyán')" >"$work/$pc/function-answer.txt"
    # shellcheck disable=SC2046
    mariadb-dump $(login "$pc") --default-character-set=utf8mb4 --no-create-info --skip-triggers \
        --compact --skip-extended-insert --order-by-primary zelmora berlo | grep '^INSERT INTO ' \
        >"$work/$pc/rows-berlo-later.sql"
done
grep -qF "'Új Gépű Örs','','Győr','','',0,0,'felvéve: Győr')" "$work/old/rows-berlo-later.sql" \
    || fail "the trigger did not fire on the old PC:"$'\n'"$(cat "$work/old/rows-berlo-later.sql")"
same "a lessee added, the trigger's note" rows-berlo-later.sql
same "the function's answer" function-answer.txt
echo "the trigger and the function: the same definitions; a lessee added on both PCs comes out the same" \
     "($(grep -F 'Új Gépű Örs' "$work/new/rows-berlo-later.sql")); berlok_szama: $(cat "$work/new/function-answer.txt")"
