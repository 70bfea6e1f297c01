#!/usr/bin/env bash
# Times one run of the create sequence by our program's code against the same statements sent
# by the `mariadb` command-line client, alternating, and prints the medians, the ratio
# ours/CLI, and the server's own execution time for the statements (SHOW PROFILES) as the floor.
#   RUNS=15 bash bench/compare-cli.sh       (run after the README's set-up, as root)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${RUNS:-15}

cmake --preset default >/dev/null
cmake --build build -j "$(nproc)" --target create_sequence_tool >/dev/null
tool=build/bench/create_sequence_tool

work=$(mktemp -d)
trap 'rm -rf "$work"; mariadb -e "DROP DATABASE IF EXISTS zelmora; DROP USER IF EXISTS zelmora@localhost"' EXIT
export ZELMORA_APP_PASSWORD=bench-password
"$tool" print-sql > "$work/create.sql"

now() { date +%s%N; }

for _ in $(seq 1 "$runs"); do
    start=$(now); "$tool" create-once; end=$(now)
    echo $(( (end - start) / 1000 )) >> "$work/ours"
    start=$(now); mariadb test < "$work/create.sql"; end=$(now)
    echo $(( (end - start) / 1000 )) >> "$work/cli"
done

# The floor: what the server itself spends on the statements, profiled in one session.
for _ in $(seq 1 "$runs"); do
    { echo "SET profiling_history_size = 100; SET profiling = 1;"
      cat "$work/create.sql"
      echo "SELECT ROUND(SUM(DURATION) * 1000000) FROM information_schema.PROFILING;"
    } | mariadb --skip-column-names test | tail -n 1 >> "$work/floor"
done

ours=$(median < "$work/ours"); cli=$(median < "$work/cli"); floor=$(median < "$work/floor")
printf 'runs: %d each, alternating\n' "$runs"
awk -v ours="$ours" -v cli="$cli" -v floor="$floor" 'BEGIN {
    printf "ours (create_sequence_tool create-once): median %8.1f ms\n", ours / 1000
    printf "CLI  (mariadb test < create.sql):        median %8.1f ms\n", cli / 1000
    printf "server execution time (SHOW PROFILES):   median %8.1f ms\n", floor / 1000
    printf "ratio ours/CLI: %.2f\n", ours / cli
}'
