#!/usr/bin/env bash
# The restore from a copy against the standard client (`mariadb < file`), on a copy of a registry
# of a million lessees in the local server: the median time of each over the runs (alternating,
# each over the registry the last one left), the ratio ours/client, and each one's peak memory;
# ours also as the growth over what the process held before the restore.
#   RUNS=5 bash bench/restore-vs-client.sh       (run after the README's set-up, as root)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${RUNS:-5}

need_commands /usr/bin/time -- time
cmake --preset default >/dev/null
cmake --build build -j "$(nproc)" --target registry_restore_tool registry_copy_tool create_sequence_tool >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"; mariadb -e "DROP DATABASE IF EXISTS zelmora; DROP USER IF EXISTS zelmora@localhost"' EXIT
export ZELMORA_APP_PASSWORD=bench-password
make_million_lessees
build/bench/registry_copy_tool "$work/copies" >"$work/copy-report"
copy=$(awk '/^file/ {print $2}' "$work/copy-report")
lessees="CHECKSUM TABLE zelmora.berlo EXTENDED"
expected=$(mariadb -N -e "$lessees")

: >"$work/ours" >"$work/client" >"$work/ours-peak" >"$work/client-peak" >"$work/ours-growth"
for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" build/bench/registry_restore_tool "$copy" >"$work/report"
    read -r seconds peak <"$work/time"
    echo "$seconds" >>"$work/ours"; echo "$peak" >>"$work/ours-peak"
    awk '/^rss_before_kb/ {b = $2} /^rss_peak_kb/ {p = $2} END {print p - b}' "$work/report" >>"$work/ours-growth"
    [ "$(mariadb -N -e "$lessees")" = "$expected" ] || { echo "our restore gave other rows"; exit 1; }
    /usr/bin/time -f '%e %M' -o "$work/time" mariadb <"$copy"
    read -r seconds peak <"$work/time"
    echo "$seconds" >>"$work/client"; echo "$peak" >>"$work/client-peak"
    [ "$(mariadb -N -e "$lessees")" = "$expected" ] || { echo "the client's restore gave other rows"; exit 1; }
done
ours=$(median <"$work/ours"); client=$(median <"$work/client")
echo "rows restored:      $(awk '/^rows/ {print $2}' "$work/report")"
echo "copy file:          $(du -k "$copy" | cut -f1) KiB"
echo "ours (median s):    $ours   (of it checking the file: $(awk '/^checking_seconds/ {print $2}' "$work/report") s in the last run)"
echo "                    peak RSS $(median <"$work/ours-peak") KiB, growth during the restore $(median <"$work/ours-growth") KiB"
echo "mariadb < file:     $client   peak RSS $(median <"$work/client-peak") KiB"
echo "ratio ours/client:  $(awk -v a="$ours" -v b="$client" 'BEGIN {printf "%.2f", a / b}')"
