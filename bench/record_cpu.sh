#!/usr/bin/env bash
# What recording costs next to the protocol's own work. Records 8 channels at 0.1 s against the interface simulator
# under Xvfb and prints the recorder's CPU time (all its threads, % of one core over the window), its main thread's
# wake-ups a second, its peak RSS and the request cycles a second; then runs the bare request/reply loop
# (bench/protocol_floor) against the same simulator at the same cycle rate and prints recorder / floor.
# The machine's load average is printed with it: other work on the cores shows in both figures.
#   bench/record_cpu.sh [seconds]        (default 60)
#   RECORD=0 bench/record_cpu.sh         the same without recording: what receiving alone costs
#   WARMUP=70 bench/record_cpu.sh 30     measure only after 70 s: at 0.1 s the chart is full and scrolls
#   FLOOR=0 bench/record_cpu.sh          without the bare loop
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
record=${RECORD:-1}
work=$(mktemp -d)
# shellcheck source=recorder_run.sh
source "$here/bench/recorder_run.sh"

prepare_workdir
start_sim "$work/sim.log"
start_display
start_recorder
[ "$record" = 1 ] && click_record
sleep "${WARMUP:-1}"

load0=$(load)
c0=$(cpu_ns)
w0=$(main_switches)
r0=$(requests)
t0=$(now_ns)
sleep "$seconds"
c1=$(cpu_ns)
w1=$(main_switches)
r1=$(requests)
t1=$(now_ns)
hwm=$(hwm_kb)
load1=$(load)

[ "$record" = 1 ] && click_record # stop: the files get closed
sleep 0.5
kill "$pid" 2>/dev/null || true
stop_sim

mode=$([ "$record" = 1 ] && echo "recording 8 channels at 0.1 s" || echo "receiving 8 channels")
read -r cpu wakeups rate < <(awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v r=$((r1 - r0)) -v ns=$((t1 - t0)) \
    'BEGIN { s = ns / 1e9; printf "%.3f %.1f %.2f\n", 100 * c / ns, w / s, r / s }')
[ "${WARMUP:-1}" != 1 ] && mode="$mode, after ${WARMUP} s"
printf 'ZEL08 %s for %s s: CPU %.2f %% of one core, %.1f wakeups/s (main thread), peak RSS %.1f MB, %.1f cycles/s\n' \
    "$mode" "$seconds" "$cpu" "$wakeups" "$(awk -v k="$hwm" 'BEGIN { print k / 1024 }')" "$rate"
if [ "$record" = 1 ]; then
    for c in 1 2 3 4 5 6 7 8; do printf 'rec%s.asc: %s lines\n' "$c" "$(file_lines "$c")"; done
fi

[ "${FLOOR:-1}" = 1 ] || { echo "load average (1, 5, 15 min): $load0 at start, $load1 at end"; exit 0; }
# The floor: the same simulator, the same cycle rate, the bare loop.
start_sim "$work/floor_sim.log"
floor_line=$("$floor" "$link" "$seconds" "$rate" 2>/dev/null)
echo "$floor_line"
floor_cpu=$(sed -n 's/.*CPU \([0-9.]*\) %.*/\1/p' <<<"$floor_line")
awk -v z="$cpu" -v f="$floor_cpu" 'BEGIN { if (f > 0) printf "ratio ZEL08 / floor: %.1f\n", z / f }'
echo "load average (1, 5, 15 min): $load0 at start, $load1 at end"
