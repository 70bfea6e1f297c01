#!/usr/bin/env bash
# The copy made before data is lost, against `mariadb-dump` and `mydumper`, on a registry of a
# million lessees in a server of the bench's own: the median time of each over the runs
# (alternating), ours both writing alone and with the check that reads the copy back; mydumper
# with one thread and with each of THREADS, the fastest shown; the ratio of ours to each; and each
# one's peak memory, ours also as the growth over what the process held before the copy. Then,
# WRITER_RUNS times each, the registry application writing to the lessees table meanwhile
# (bench/registry_writer_tool): its longest single write and how many it made, with no copy, during
# ours, during mariadb-dump and during mydumper -t 1.
#   RUNS=5 bash bench/copy-vs-dump.sh       (run after the README's set-up, as root; installs
#                                            Debian's mydumper when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${RUNS:-5}
threads=${THREADS:-2 4 8}
writer_runs=${WRITER_RUNS:-3}

need_commands /usr/bin/time mydumper -- time mydumper
cmake --preset default >/dev/null
cmake --build build -j 2 --target registry_copy_tool registry_writer_tool create_sequence_tool >/dev/null

work=$(mktemp -d)
trap 'stop_private_server; rm -rf "$work"' EXIT
export ZELMORA_APP_PASSWORD=bench-password
start_private_server "$work/server"
make_million_lessees

# timed <name> <command...>: appends the wall seconds and the peak KiB to $work/<name>{,-peak}.
timed() {
    local name=$1 seconds peak; shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@"
    read -r seconds peak <"$work/time"
    echo "$seconds" >>"$work/$name"; echo "$peak" >>"$work/$name-peak"
}
copy_command=(build/bench/registry_copy_tool "$work/copies")
dump_command=(mariadb-dump --socket="$MYSQL_UNIX_PORT" --databases zelmora)
# mydumper -t N: one file per table (its chunks of --rows took several times as long on these
# MyISAM tables, see docs/developing.md).
mydumper_command=(mydumper --socket="$MYSQL_UNIX_PORT" -B zelmora -o "$work/mydumper")

for _ in $(seq "$runs"); do
    rm -rf "$work/copies"
    timed ours "${copy_command[@]}" >"$work/report"
    # Writing alone: the same process less what came after its last statement to the server
    # (syncing the file and the check).
    awk -v wall="$(tail -n 1 "$work/ours")" '/^seconds/ {s = $2} /^writing_seconds/ {w = $2}
        END {printf "%.2f\n", wall - (s - w)}' "$work/report" >>"$work/ours-writing"
    awk '/^rss_before_kb/ {b = $2} /^rss_peak_kb/ {p = $2} END {print p - b}' "$work/report" >>"$work/ours-growth"
    timed dump "${dump_command[@]}" >"$work/dump.sql"
    for n in 1 $threads; do
        rm -rf "$work/mydumper"
        timed "mydumper-$n" "${mydumper_command[@]}" -t "$n"
    done
done
sizes="$(du -k "$work"/copies/*.sql | cut -f1) KiB (mariadb-dump: $(du -k "$work/dump.sql" | cut -f1) KiB, mydumper: $(du -sk "$work/mydumper" | cut -f1) KiB)"
rows=$(awk '/^rows/ {print $2}' "$work/report")

# with_writer <name> <command...>: the command run while the registry application writes; appends
# its longest write (ms) and its writes to $work/writer-<name>{,-writes}.
with_writer() {
    local name=$1 pid started to_writer from_writer; shift
    rm -f "$work/to-writer" "$work/from-writer"
    mkfifo "$work/to-writer" "$work/from-writer"
    build/bench/registry_writer_tool <"$work/to-writer" >"$work/from-writer" &
    pid=$!
    exec {to_writer}>"$work/to-writer" {from_writer}<"$work/from-writer"
    read -r started <&"$from_writer"
    [ "$started" = writing ] || { echo "the writer did not start" >&2; return 1; }
    "$@" >/dev/null
    exec {to_writer}>&-
    cat <&"$from_writer" >"$work/writer"
    exec {from_writer}<&-
    wait "$pid"
    awk '/^longest_wait_ms/ {print $2}' "$work/writer" >>"$work/writer-$name"
    awk '/^writes/ {print $2}' "$work/writer" >>"$work/writer-$name-writes"
}
for _ in $(seq "$writer_runs"); do
    with_writer nothing sleep 0.5
    rm -rf "$work/copies"
    with_writer ours "${copy_command[@]}"
    with_writer dump "${dump_command[@]}"
    rm -rf "$work/mydumper"
    with_writer mydumper "${mydumper_command[@]}" -t 1
done

m() { median <"$work/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
fastest=1
for n in $threads; do
    [ "$(awk -v a="$(m "mydumper-$n")" -v b="$(m "mydumper-$fastest")" 'BEGIN {print (a < b)}')" = 1 ] && fastest=$n
done
ours=$(m ours) writing=$(m ours-writing) dump=$(m dump) single=$(m mydumper-1) best=$(m "mydumper-$fastest")
echo "rows copied:           $rows"
echo "copy file:             $sizes"
echo "ours, with the check:  $ours s   peak RSS $(m ours-peak) KiB, growth during the copy $(m ours-growth) KiB"
echo "ours, writing alone:   $writing s"
echo "mariadb-dump:          $dump s   peak RSS $(m dump-peak) KiB"
echo "mydumper -t 1:         $single s   peak RSS $(m mydumper-1-peak) KiB"
echo "mydumper fastest:      $best s with -t $fastest (of 1 $threads)   peak RSS $(m "mydumper-$fastest-peak") KiB"
echo "ratio ours/dump:       $(ratio "$ours" "$dump") with the check, $(ratio "$writing" "$dump") writing alone"
echo "ratio ours/mydumper:   $(ratio "$ours" "$single") with the check, $(ratio "$writing" "$single") writing alone (-t 1);" \
     "$(ratio "$ours" "$best") / $(ratio "$writing" "$best") (-t $fastest)"
echo "medians of $runs runs; the application's writes meanwhile, medians of $writer_runs (longest single write, writes made):"
for name in nothing ours dump mydumper; do
    printf '  %-22s %8.1f ms  %7d writes\n' "$name:" "$(m "writer-$name")" "$(m "writer-$name-writes")"
done
