#!/usr/bin/env bash
# An hour of recording, not run in CI: 8 channels at 0.1 s against the interface simulator with its light faults
# (a garbage line before every 500th answer, no answer to every 300th request). Samples the recorder's CPU (its own
# time over each minute, % of one core) and RSS every minute; at the end checks that each recording file holds one
# line per sampling tick of the recording's wall-clock span, and prints start/end RSS and the CPU median and maximum.
#   bench/soak.sh [minutes]        (default 60)
#   STEP=10 bench/soak.sh 2        a quick check of the script: two minutes, a sample every 10 s
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-60}
step=${STEP:-60}
work=$(mktemp -d)
# shellcheck source=recorder_run.sh
source "$here/bench/recorder_run.sh"

prepare_workdir
start_sim "$work/sim.log" --garbage 500 --drop 300
start_display
start_recorder
echo "load average at start: $(load)"

click_record
rec_start=$(now_ns)
rss_start=$(rss_kb)
samples=()
c0=$(cpu_ns)
t0=$rec_start
for m in $(seq $((minutes * 60 / step))); do
    sleep "$step"
    c1=$(cpu_ns)
    t1=$(now_ns)
    cpu=$(awk -v c=$((c1 - c0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / ns }')
    samples+=("$cpu")
    printf 'sample %3d: CPU %s %%, RSS %.1f MB, load %s\n' "$m" "$cpu" "$(awk -v k="$(rss_kb)" 'BEGIN { print k / 1024 }')" "$(load)"
    c0=$c1
    t0=$t1
done
rss_end=$(rss_kb)
click_record
rec_end=$(now_ns)
sleep 1
hwm=$(hwm_kb)

expected=$(awk -v ns=$((rec_end - rec_start)) 'BEGIN { printf "%d", ns / 1e8 }')
printf 'RSS %.1f MB at start, %.1f MB at end, peak %.1f MB\n' "$(awk -v k="$rss_start" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$rss_end" 'BEGIN { print k / 1024 }')" "$(awk -v k="$hwm" 'BEGIN { print k / 1024 }')"
printf '%s\n' "${samples[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "CPU per sample: median %.3f %%, max %.3f %% of one core\n", v[int((NR + 1) / 2)], v[NR] }'
echo "requests $(requests), answers dropped or spoiled by the simulator as asked"
# Four header lines, then one value a tick; a closing "V" line when VALTOSHOW asks for one.
status=0
for c in 1 2 3 4 5 6 7 8; do
    f=$(ls | grep -i -x "rec$c.asc" || true)
    if [ -z "$f" ]; then
        echo "rec$c.asc: missing"
        status=1
        continue
    fi
    values=$(tail -n +5 "$f" | grep -vc '^V' || true)
    verdict=$(awk -v n="$values" -v e="$expected" 'BEGIN { d = n - e; if (d < 0) d = -d; print (d <= 3 ? "ok" : "MISMATCH") }')
    [ "$verdict" = ok ] || status=1
    echo "rec$c.asc: $values values for $expected ticks of 0.1 s: $verdict"
done
echo "load average at end: $(load)"
exit $status
