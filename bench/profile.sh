#!/usr/bin/env bash
# Where the copy's and the restore's time goes, on a registry of a million lessees in a server of
# the bench's own: `perf stat` over RUNS runs of each tool (the wall time and the CPU time our
# process used; the rest it waited, for the server or the disk), then `perf record` with DWARF
# call chains over as many runs, split into parts by bench/perf-copy.rules and
# bench/perf-restore.rules (bench/perf-shares.awk). The recordings stay in PERF_OUT
# (default build/bench/perf) for `perf report -i`.
#   RUNS=5 bash bench/profile.sh       (run after the README's set-up, as root; installs Debian's
#                                      linux-perf when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${RUNS:-5}
out=${PERF_OUT:-build/bench/perf}

need_commands perf -- linux-perf
cmake --preset default >/dev/null
cmake --build build -j 2 --target registry_restore_tool registry_copy_tool create_sequence_tool >/dev/null

work=$(mktemp -d)
trap 'stop_private_server; rm -rf "$work"' EXIT
export ZELMORA_APP_PASSWORD=bench-password
start_private_server "$work/server"
make_million_lessees
mkdir -p "$out"
build/bench/registry_copy_tool "$work/copy" >"$work/copy-report"
copy=$(awk '/^file/ {print $2}' "$work/copy-report")

# Each copy is a new file in the same folder (the next free name); each restore replaces the
# registry with the same rows.
for tool in copy restore; do
    if [ "$tool" = copy ]; then
        once=(build/bench/registry_copy_tool "$work/copies") comm=registry_copy_t
    else
        once=(build/bench/registry_restore_tool "$copy") comm=registry_restor
    fi
    echo "== $tool: perf stat -r $runs"
    perf stat -r "$runs" -e task-clock,context-switches,page-faults -- "${once[@]}" >/dev/null 2>"$work/stat"
    grep -E 'task-clock|context-switches|elapsed' "$work/stat"
    # shellcheck disable=SC2016  # the inner shell expands them
    perf record -q --call-graph dwarf,16384 -F 1000 -o "$out/$tool.data" -- \
        bash -c 'for _ in $(seq "$1"); do "${@:2}" >/dev/null; done' - "$runs" "${once[@]}" 2>/dev/null
    echo "== $tool: shares of our process's CPU time (perf record --call-graph dwarf)"
    perf script -i "$out/$tool.data" --comm "$comm" -F comm,pid,tid,period,ip,sym 2>/dev/null |
        awk -f bench/perf-shares.awk -v rules="bench/perf-$tool.rules"
done
