#!/usr/bin/env bash
# The restore from a copy against the standard client (`mariadb < file`) and `myloader`, on a
# registry of a million lessees in a server of the bench's own: ours and the client restore our
# copy, myloader the files `mydumper` made of the same registry, at 1, 4 and 8 threads (THREADS).
# The median time of each over the runs (alternating, each over the registry the last one left,
# which must hold the same lessees), the ratio of ours to the client and to myloader's fastest, and
# each one's peak memory; ours also as the growth over what the process held before the restore.
#   RUNS=5 bash bench/restore-vs-client.sh       (run after the README's set-up, as root; installs
#                                                Debian's mydumper when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${RUNS:-5}
threads=${THREADS:-1 4 8}

need_commands /usr/bin/time mydumper myloader -- time mydumper
cmake --preset default >/dev/null
cmake --build build -j 2 --target registry_restore_tool registry_copy_tool create_sequence_tool >/dev/null

work=$(mktemp -d)
trap 'stop_private_server; rm -rf "$work"' EXIT
export ZELMORA_APP_PASSWORD=bench-password
start_private_server "$work/server"
make_million_lessees
build/bench/registry_copy_tool "$work/copies" >"$work/copy-report"
copy=$(awk '/^file/ {print $2}' "$work/copy-report")
# The lessees in chunks of 100,000 rows, one file each, so that myloader's threads share the table.
mydumper --socket="$MYSQL_UNIX_PORT" -B zelmora -t 4 -r 100000 -o "$work/mydumper"
lessees="CHECKSUM TABLE zelmora.berlo EXTENDED"
expected=$(mariadb -N -e "$lessees")

# timed <name> <command...>: appends the wall seconds and the peak KiB to $work/<name>{,-peak},
# and fails when the lessees are not the copy's afterwards.
timed() {
    local name=$1 seconds peak; shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@"
    read -r seconds peak <"$work/time"
    echo "$seconds" >>"$work/$name"; echo "$peak" >>"$work/$name-peak"
    [ "$(mariadb -N -e "$lessees")" = "$expected" ] || { echo "$name gave other rows"; exit 1; }
}

for _ in $(seq "$runs"); do
    timed ours build/bench/registry_restore_tool "$copy" >"$work/report"
    awk '/^rss_before_kb/ {b = $2} /^rss_peak_kb/ {p = $2} END {print p - b}' "$work/report" >>"$work/ours-growth"
    timed client mariadb --socket="$MYSQL_UNIX_PORT" <"$copy"
    for n in $threads; do
        timed "myloader-$n" myloader --socket="$MYSQL_UNIX_PORT" -d "$work/mydumper" -o -t "$n"
    done
done

m() { median <"$work/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
fastest=${threads%% *}
for n in $threads; do
    [ "$(awk -v a="$(m "myloader-$n")" -v b="$(m "myloader-$fastest")" 'BEGIN {print (a < b)}')" = 1 ] && fastest=$n
done
ours=$(m ours) client=$(m client) loader=$(m "myloader-$fastest")
echo "rows restored:      $(awk '/^rows/ {print $2}' "$work/report")"
echo "copy file:          $(du -k "$copy" | cut -f1) KiB (mydumper's files: $(du -sk "$work/mydumper" | cut -f1) KiB)"
echo "ours (median s):    $ours   (of it checking the file: $(awk '/^checking_seconds/ {print $2}' "$work/report") s in the last run)"
echo "                    peak RSS $(m ours-peak) KiB, growth during the restore $(m ours-growth) KiB"
echo "mariadb < file:     $client   peak RSS $(m client-peak) KiB"
for n in $threads; do
    printf 'myloader -t %-7s %s   peak RSS %s KiB\n' "$n:" "$(m "myloader-$n")" "$(m "myloader-$n-peak")"
done
echo "ratio ours/client:  $(ratio "$ours" "$client")"
echo "ratio ours/myloader: $(ratio "$ours" "$loader") (its fastest: -t $fastest, $loader s)$(
    [ "$fastest" = 1 ] || [ -z "$(ls "$work"/myloader-1 2>/dev/null)" ] || echo "; to -t 1: $(ratio "$ours" "$(m myloader-1)")")"
echo "medians of $runs runs"
