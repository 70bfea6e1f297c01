#!/usr/bin/env bash
# The copy made before data is lost, against the `mariadb-dump` client, on a registry of a
# million lessees in the local server: the median time of each over the runs (alternating),
# the ratio ours/dump, and each one's peak memory; ours also as the growth over what the
# process held before the copy.
#   RUNS=5 bash bench/copy-vs-dump.sh       (run after the README's set-up, as root)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${RUNS:-5}

need_commands /usr/bin/time -- time
cmake --preset default >/dev/null
cmake --build build -j "$(nproc)" --target registry_copy_tool create_sequence_tool >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"; mariadb -e "DROP DATABASE IF EXISTS zelmora; DROP USER IF EXISTS zelmora@localhost"' EXIT
export ZELMORA_APP_PASSWORD=bench-password
make_million_lessees

: >"$work/ours" >"$work/dump" >"$work/ours-peak" >"$work/dump-peak" >"$work/ours-growth"
for _ in $(seq "$runs"); do
    rm -rf "$work/copies"
    /usr/bin/time -f '%e %M' -o "$work/time" build/bench/registry_copy_tool "$work/copies" >"$work/report"
    read -r seconds peak <"$work/time"
    echo "$seconds" >>"$work/ours"; echo "$peak" >>"$work/ours-peak"
    awk '/^rss_before_kb/ {b = $2} /^rss_peak_kb/ {p = $2} END {print p - b}' "$work/report" >>"$work/ours-growth"
    /usr/bin/time -f '%e %M' -o "$work/time" mariadb-dump --databases zelmora >"$work/dump.sql"
    read -r seconds peak <"$work/time"
    echo "$seconds" >>"$work/dump"; echo "$peak" >>"$work/dump-peak"
done
ours=$(median <"$work/ours"); dump=$(median <"$work/dump")
echo "rows copied:        $(awk '/^rows/ {print $2}' "$work/report")"
echo "copy file:          $(du -k "$work"/copies/*.sql | cut -f1) KiB (mariadb-dump: $(du -k "$work/dump.sql" | cut -f1) KiB)"
echo "ours (median s):    $ours   peak RSS $(median <"$work/ours-peak") KiB, growth during the copy $(median <"$work/ours-growth") KiB"
echo "mariadb-dump:       $dump   peak RSS $(median <"$work/dump-peak") KiB"
echo "ratio ours/dump:    $(awk -v a="$ours" -v b="$dump" 'BEGIN {printf "%.2f", a / b}')"
