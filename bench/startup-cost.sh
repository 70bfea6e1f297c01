#!/usr/bin/env bash
# Start-up cost of the program against a bare Qt 6 window built the same way: time from launch
# until the first window is on screen, and peak memory (max RSS) up to that moment, on an Xvfb
# display. Also shows that the client library is not in the process while the splash is up.
#   RUNS=7 bash bench/startup-cost.sh       (run after the README's set-up, as root)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${RUNS:-7}

need_commands Xvfb xdotool /usr/bin/time -- xvfb xdotool time

cmake --preset default >/dev/null
cmake --build build -j "$(nproc)" --target zelmora-setup bare_window >/dev/null

source scripts/lib/wait-for.sh
source scripts/lib/xvfb.sh
work=$(mktemp -d)
trap 'kill ${xvfb_pid:-} 2>/dev/null; rm -rf "$work"' EXIT
start_xvfb -screen 0 1280x800x24

now() { date +%s%N; }

# measure <name> <window title> <program> [argument]: appends ms-to-window and peak KiB to $work/<name>.*
measure() {
    local name=$1 title=$2 program=$3 start end pid timer
    start=$(now)
    /usr/bin/time -f '%M' -o "$work/rss" "$program" ${4:-} >/dev/null 2>&1 &
    timer=$!
    until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.005; done
    end=$(now)
    pid=$(pgrep -n -f "^$program")
    if [ "$name" = ours ] && grep -q -E 'libmariadb|libmysqlclient' "/proc/$pid/maps"; then
        echo "client library mapped" >> "$work/mapped"
    fi
    kill "$pid"; wait "$timer" || true
    echo $(( (end - start) / 1000000 )) >> "$work/$name.ms"
    tail -n 1 "$work/rss" >> "$work/$name.kib"
}

for _ in $(seq 1 "$runs"); do
    measure ours 'Betöltés' "$PWD/build/app/zelmora-setup"
    measure label 'Bare window' "$PWD/build/bench/bare_window" --label
    measure bare 'Bare window' "$PWD/build/bench/bare_window"
done

ours_ms=$(median < "$work/ours.ms"); bare_ms=$(median < "$work/bare.ms")
label_ms=$(median < "$work/label.ms")
ours_kib=$(median < "$work/ours.kib"); bare_kib=$(median < "$work/bare.kib")
label_kib=$(median < "$work/label.kib")
printf 'runs: %d each, alternating, display %s\n' "$runs" "$DISPLAY"
awk -v om="$ours_ms" -v lm="$label_ms" -v bm="$bare_ms" \
    -v ok="$ours_kib" -v lk="$label_kib" -v bk="$bare_kib" 'BEGIN {
    printf "%-28s %10s %14s %10s\n", "", "to window", "peak RSS", "ours/this"
    printf "%-28s %7d ms %10.1f MiB\n", "ours (splash window)", om, ok / 1024
    printf "%-28s %7d ms %10.1f MiB %10.3f\n", "bare window with one label", lm, lk / 1024, ok / lk
    printf "%-28s %7d ms %10.1f MiB %10.3f\n", "bare window, no text", bm, bk / 1024, ok / bk
}'
if [ -s "$work/mapped" ]; then
    echo "client library loaded while the splash was up: YES (unexpected)"
else
    echo "client library loaded while the splash was up: no"
fi
