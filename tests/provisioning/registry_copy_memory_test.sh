#!/usr/bin/env bash
# The copy made before data is lost never holds a table's rows at once: on a registry of a
# million lessees, the program grows by less than 32 MiB while it writes the copy. Measured as
# bench/registry_copy_tool reports it (the process's peak resident memory over what it held
# before the copy); a copy that held the rows read (mysql_store_result) grows by about 200 MiB.
#   registry_copy_memory_test.sh <create_sequence_tool> <registry_copy_tool>
# Against the server under test (MYSQL_UNIX_PORT names a chroot's socket, as for the other server
# tests); makes and drops the registry database and account, and writes only into a temporary
# folder of its own.
set -euo pipefail
create_sequence_tool=$1 registry_copy_tool=$2
bound_kb=$((32 * 1024))

sql() { mariadb ${MYSQL_UNIX_PORT:+--socket="$MYSQL_UNIX_PORT"} --batch --skip-column-names -e "$1"; }
work=$(mktemp -d)
trap 'rm -rf "$work"; sql "DROP DATABASE IF EXISTS zelmora; DROP USER IF EXISTS zelmora@localhost"' EXIT

ZELMORA_APP_PASSWORD=registry-copy-memory-test "$create_sequence_tool" create-once >/dev/null
# 2^20 lessees: the sample row doubled twenty times, about 100 bytes of SQL each.
double="INSERT INTO zelmora.berlo (bNev, bIrszam, bHelyseg, bUtca, bAdoszam, bMegjegyzes)
        SELECT CONCAT('Bérlő ', IDb), '6947', 'Nyárkapu', 'Fő utca 1.', '12345678-1-12',
               IF(IDb % 10 = 0, NULL, 'Őszi ''díj'' rendezve') FROM zelmora.berlo;"
sql "$(for _ in $(seq 20); do echo "$double"; done)"
lessees=$(sql "SELECT COUNT(*) FROM zelmora.berlo")
[ "$lessees" = 1048576 ] || { echo "the registry holds $lessees lessees, not 2^20"; exit 1; }

"$registry_copy_tool" "$work/copies" >"$work/report"
cat "$work/report"
read -r rows before peak < <(awk '/^rows/ {r = $2} /^rss_before_kb/ {b = $2} /^rss_peak_kb/ {p = $2}
                                  END {print r, b, p}' "$work/report")
[ "$rows" -ge 1000000 ] || { echo "the copy reported $rows rows"; exit 1; }
growth=$((peak - before))
echo "growth during the copy: $growth KiB (bound $bound_kb KiB)"
[ "$growth" -lt "$bound_kb" ] || { echo "the copy held more than the bound"; exit 1; }
