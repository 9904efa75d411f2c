#!/usr/bin/env bash
# CPU cost of receiving alone: the recorder talks to the interface simulator (8 channels, VX8K) without
# recording; prints CPU % of one core of the recorder, its peak RSS and the requests per second the simulator saw.
#
#   bench/receive_cpu.sh [seconds] [reply delay ms]
#   ZEL08=path/to/zel08 ZEL08_SIM=path/to/zel08-sim bench/receive_cpu.sh 30 0
#
# Runs under xvfb-run when there is no display, so painting really happens (QT_QPA_PLATFORM=offscreen
# works too: set it to use that instead).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
delay=${2:-0}
zel08=${ZEL08:-$here/build/zel08}
sim=${ZEL08_SIM:-$here/build/tools/sim/zel08-sim}
warmup=${WARMUP:-5}

if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${ZEL08_UNDER_XVFB:-}" ]; then
    exec env ZEL08_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
sim_pid=""
rec_pid=""
cleanup() {
    [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp -r "$here/examples/." "$work/"
cd "$work"
link="$work/sim.tty"
sed -i 's/^IFNAME=.*/IFNAME=VX8K\r/' zel08.ini
printf '\r\n[Ports]\r\nCOM1=%s\r\n' "$link" >>zel08.ini
# All eight channels on, limits -1..1, interval 1 s.
{
    for _ in 1 2 3 4 5 6 7 8; do
        printf -- '-1.00000000000000E+0000\r\n 1.00000000000000E+0000\r\n1\r\n'
    done
    printf '\r\n10\r\n'
} >vmw.vmc

"$sim" --val VX8K.VAL --link "$link" --delay "$delay" --verbose 2>sim.log >/dev/null &
sim_pid=$!
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done

"$zel08" >recorder.log 2>&1 &
rec_pid=$!
sleep "$warmup"

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$rec_pid/stat"; }
requests() { grep -c ' REQUEST' sim.log || true; }
c0=$(cpu)
r0=$(requests)
t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu)
r1=$(requests)
t1=$(date +%s.%N)
peak=$(awk '/VmHWM/ {print $2}' "/proc/$rec_pid/status")
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v r0="$r0" -v r1="$r1" -v kb="$peak" \
    -v d="$delay" 'BEGIN {
        s = t1 - t0
        printf "receiving 8 channels for %.1f s (reply delay %d ms): CPU %.2f %% of one core, peak RSS %.1f MB, %.1f requests/s\n",
            s, d, 100 * (c1 - c0) / hz / s, kb / 1024, (r1 - r0) / s
    }'
