#!/usr/bin/env bash
# The restore from a copy never holds the copy at once: from a copy of a registry of a million
# lessees (about 100 MB), the program grows by less than 32 MiB while it checks and restores it,
# and brings back the same rows. Measured as bench/registry_restore_tool reports it (the process's
# peak resident memory over what it held before).
#   registry_restore_memory_test.sh <create_sequence_tool> <registry_copy_tool> <registry_restore_tool>
# Against the server under test (MYSQL_UNIX_PORT names a chroot's socket, as for the other server
# tests); makes and drops the registry database and account, and writes only into a temporary
# folder of its own.
set -euo pipefail
create_sequence_tool=$1 registry_copy_tool=$2 registry_restore_tool=$3
bound_kb=$((32 * 1024))

sql() { mariadb ${MYSQL_UNIX_PORT:+--socket="$MYSQL_UNIX_PORT"} --batch --skip-column-names -e "$1"; }
work=$(mktemp -d)
trap 'rm -rf "$work"; sql "DROP DATABASE IF EXISTS zelmora; DROP DATABASE IF EXISTS zelmora_visszaallitas;
                           DROP DATABASE IF EXISTS zelmora_visszaallitas_regi; DROP USER IF EXISTS zelmora@localhost"' EXIT

export ZELMORA_APP_PASSWORD=registry-restore-memory-test
"$create_sequence_tool" create-once >/dev/null
# 2^20 lessees: the sample row doubled twenty times, about 100 bytes of SQL each.
double="INSERT INTO zelmora.berlo (bNev, bIrszam, bHelyseg, bUtca, bAdoszam, bMegjegyzes)
        SELECT CONCAT('Bérlő ', IDb), '6947', 'Nyárkapu', 'Fő utca 1.', '12345678-1-12',
               IF(IDb % 10 = 0, NULL, 'Őszi ''díj'' rendezve') FROM zelmora.berlo;"
sql "$(for _ in $(seq 20); do echo "$double"; done)"
lessees="CHECKSUM TABLE zelmora.berlo EXTENDED"
expected=$(sql "$lessees")
"$registry_copy_tool" "$work/copies" >/dev/null
copy=$(ls "$work"/copies/*.sql)
sql "DELETE FROM zelmora.berlo WHERE IDb % 2 = 0"

"$registry_restore_tool" "$copy" >"$work/report"
cat "$work/report"
read -r rows before peak < <(awk '/^rows/ {r = $2} /^rss_before_kb/ {b = $2} /^rss_peak_kb/ {p = $2}
                                  END {print r, b, p}' "$work/report")
[ "$rows" -ge 1000000 ] || { echo "the restore reported $rows rows"; exit 1; }
[ "$(sql "$lessees")" = "$expected" ] || { echo "the restored lessees differ from the copied ones"; exit 1; }
growth=$((peak - before))
echo "growth during the restore: $growth KiB (bound $bound_kb KiB)"
[ "$growth" -lt "$bound_kb" ] || { echo "the restore held more than the bound"; exit 1; }
