#!/usr/bin/env bash
# Records 8 channels at 0.1 s for 60 s against the interface simulator under Xvfb and prints the recorder's
# CPU use (% of one core over the recording) and its peak RSS. "&Record" is ticked with xdotool.
#   bench/record_cpu.sh [seconds]        (default 60; needs build/zel08 and build/tools/sim/zel08-sim)
#   RECORD=0 bench/record_cpu.sh         the same without recording: what receiving alone costs
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
zel08=$here/build/zel08
sim=$here/build/tools/sim/zel08-sim
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install xvfb xdotool)" >&2; exit 1; }
done
[ -x "$zel08" ] && [ -x "$sim" ] || cmake --build "$here/build" -j2 --target zel08 zel08-sim >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp -r "$here/examples/." "$work/"
cd "$work"
sed -i 's/^IFNAME=.*/IFNAME=VX8K\r/' zel08.ini
# State file: limits -1..1 and all eight channels on, interval 1 (0.1 s).
: > vmw.vmc
for _ in 1 2 3 4 5 6 7 8; do printf -- '-1\r\n1\r\n1\r\n' >> vmw.vmc; done
printf 'bench\r\n1\r\n' >> vmw.vmc

"$sim" --val VX8K.VAL --link "$work/sim.tty" --answer-all >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/sim.tty" ] && break; sleep 0.1; done
printf '\r\n[Ports]\r\nCOM1=%s\r\n' "$work/sim.tty" >> zel08.ini

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

LANG=de_DE.UTF-8 "$zel08" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
win=""
for _ in $(seq 100); do
    win=$(xdotool search --name '^ZEL08' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || { echo "recorder window did not appear" >&2; exit 1; }
sleep 2 # start-up continuation and channel set-up

# Base name "rec" into Edit2, then tick "&Record" (positions of the design layout, window coordinates).
xdotool mousemove --window "$win" 300 443 click 1
xdotool type --delay 20 rec
record=${RECORD:-1}
[ "$record" = 1 ] && xdotool mousemove --window "$win" 318 418 click 1

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_ns=$(date +%s%N)
hwm=$(awk '/VmHWM/{print $2}' "/proc/$pid/status")

[ "$record" = 1 ] && xdotool mousemove --window "$win" 318 418 click 1 # stop: the files get closed
sleep 0.5

awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) -v kb="$hwm" 'BEGIN {
    printf "CPU %.2f %% of one core over %.1f s; peak RSS (VmHWM) %.1f MB\n", 100 * t / hz / (ns / 1e9), ns / 1e9, kb / 1024 }'
for c in 1 2 3 4 5 6 7 8; do
    f=$(ls | grep -i -x "rec$c.asc" || true)
    if [ -n "$f" ]; then printf 'rec%s.asc: %s lines\n' "$c" "$(wc -l < "$f")"; else printf 'rec%s.asc: missing\n' "$c"; fi
done
