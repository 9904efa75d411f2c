#!/usr/bin/env bash
# What recording costs next to the protocol's own work. Records 8 channels at 0.1 s against the interface simulator
# under Xvfb and prints the recorder's CPU time (all its threads, % of one core over the window), its main thread's
# wake-ups a second, its peak RSS and the request cycles a second: once as a plain desktop runs it, once with the
# accessibility bus and its registry up, Qt's accessibility on and a listener for text changes registered (as a
# screen reader does; bench/a11y_listener counts what it is told). Then runs the bare
# request/reply loop (bench/protocol_floor) against the same simulator at the same cycle rate and prints
# recorder / floor for both.
# The machine's load average is printed with it: other work on the cores shows in every figure.
#   bench/record_cpu.sh [seconds]        (default 60, for each run)
#   RECORD=0 bench/record_cpu.sh         the same without recording: what receiving alone costs
#   WARMUP=70 bench/record_cpu.sh 30     measure only after 70 s: at 0.1 s the chart is full and scrolls
#   A11Y=0 bench/record_cpu.sh           only the plain run; A11Y=1: only the one with accessibility
#   FLOOR=0 bench/record_cpu.sh          without the bare loop
#   ZEL08=/other/build/zel08 ...         another build of the recorder (its simulator and floor stay these)
# Needs Xvfb and xdotool; the accessibility run needs dbus and at-spi2-core (apt-get install xvfb xdotool dbus
# at-spi2-core).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
record=${RECORD:-1}
a11y_runs=${A11Y:-0 1}
[ "$a11y_runs" = 0 ] || [ "$a11y_runs" = 1 ] || a11y_runs="0 1"
work=$(mktemp -d)
# shellcheck source=recorder_run.sh
source "$here/bench/recorder_run.sh"

start_display
mode=$([ "$record" = 1 ] && echo "recording 8 channels at 0.1 s" || echo "receiving 8 channels")
[ "${WARMUP:-1}" != 1 ] && mode="$mode, after ${WARMUP} s"
load_start=$(load)
cpus=()
rate=0

# run A11Y: one measured run of a fresh recorder in a fresh folder; prints its line and adds its CPU to cpus.
run() {
    local a11y=$1 label=plain apps=""
    prepare_workdir "$work/run$a11y"
    start_sim "$work/run$a11y/sim.log"
    if [ "$a11y" = 1 ]; then
        start_a11y_bus
        label="accessibility on"
    fi
    start_recorder
    [ "$record" = 1 ] && click_record
    sleep "${WARMUP:-1}"
    local listening=""
    if [ "$a11y" = 1 ]; then
        apps=$(a11y_apps)
        if [ -x "$listener" ]; then
            env "${a11y_env[@]}" "$listener" "$seconds" >"$work/listener.txt" 2>&1 &
            listening=$!
            sleep 0.5 # registered before the window opens
        fi
    fi

    local c0 w0 r0 t0 c1 w1 r1 t1 hwm cpu wakeups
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
    [ -n "$listening" ] && { wait "$listening" || true; }

    [ "$record" = 1 ] && click_record # stop: the files get closed
    sleep 0.5
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    stop_sim
    [ "$a11y" = 1 ] && stop_a11y_bus

    read -r cpu wakeups rate < <(awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v r=$((r1 - r0)) -v ns=$((t1 - t0)) \
        'BEGIN { s = ns / 1e9; printf "%.3f %.1f %.2f\n", 100 * c / ns, w / s, r / s }')
    cpus+=("$label=$cpu")
    printf 'ZEL08 %s, %s, for %s s: CPU %.2f %% of one core, %.1f wakeups/s (main thread), peak RSS %.1f MB, %.1f cycles/s\n' \
        "$mode" "$label" "$seconds" "$cpu" "$wakeups" "$(awk -v k="$hwm" 'BEGIN { print k / 1024 }')" "$rate"
    if [ "$a11y" = 1 ]; then
        echo "  applications on the accessibility bus: $apps (the recorder is one once Qt's bridge is up)"
        if [ -n "$listening" ]; then
            echo "  $(cat "$work/listener.txt")"
        else
            echo "  no listener: build the a11y_listener target (Qt D-Bus) to have one"
        fi
        [ "$apps" != 0 ] || echo "  warning: the recorder did not appear on the accessibility bus" >&2
    fi
    if [ "$record" = 1 ]; then
        local c line=" "
        for c in 1 2 3 4 5 6 7 8; do line="$line rec$c.asc: $(file_lines "$c")"; done
        echo " $line lines"
    fi
}

for a in $a11y_runs; do run "$a"; done

if [ "${FLOOR:-1}" = 1 ]; then
    # The floor: the same simulator, the same cycle rate, the bare loop (in the last run's folder).
    start_sim "$work/floor_sim.log"
    floor_line=$("$floor" "$link" "$seconds" "$rate" 2>/dev/null)
    stop_sim
    echo "$floor_line"
    floor_cpu=$(sed -n 's/.*CPU \([0-9.]*\) %.*/\1/p' <<<"$floor_line")
    for entry in "${cpus[@]}"; do
        awk -v l="${entry%=*}" -v z="${entry##*=}" -v f="$floor_cpu" \
            'BEGIN { if (f > 0) printf "ratio ZEL08 (%s) / floor: %.1f\n", l, z / f }'
    done
fi
echo "load average (1, 5, 15 min): $load_start at start, $(load) at end"
