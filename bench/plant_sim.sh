#!/usr/bin/env bash
# A plant in small: K recorders (offscreen, each with its own interface simulator, 8 channels at 0.1 s)
# publishing to one mosquitto broker, every sample counted at a subscriber. Prints K, samples per second at
# the subscriber, samples lost against the recording files, the time from a tick to the subscriber (p50/p99,
# from the sample's own time stamp, which has whole milliseconds), and the CPU of the broker and of the recorders.
#   bench/plant_sim.sh [K] [seconds]     (default 20 and 60; needs mosquitto and mosquitto-clients)
#   MQTT=0 bench/plant_sim.sh 1 60       the same recorders without the plant link: what it adds, by difference
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
k=${1:-20}
seconds=${2:-60}
mqtt=${MQTT:-1}
recorder=$here/build/bench/bench_plant_recorder
sim=$here/build/tools/sim/zel08-sim
broker=$(command -v mosquitto || echo /usr/sbin/mosquitto)
[ -x "$broker" ] && command -v mosquitto_sub >/dev/null || {
    echo "missing mosquitto or mosquitto_sub (scripts/install-deps.sh --tests)" >&2
    exit 1
}
[ -x "$recorder" ] && [ -x "$sim" ] || cmake --build "$here/build" -j2 --target bench_plant_recorder zel08-sim >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
    echo "listener $port 127.0.0.1"
    echo "allow_anonymous true"
    echo "max_queued_messages 1000000"
    [ "$(id -u)" -eq 0 ] && echo "user root"
} > "$work/mosquitto.conf"
"$broker" -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
broker_pid=$!
pids+=($broker_pid)
for _ in $(seq 50); do (echo > /dev/tcp/127.0.0.1/"$port") 2>/dev/null && break; sleep 0.1; done
mosquitto_sub -h 127.0.0.1 -p "$port" -q 1 -t 'plant/+/sample' -F '%U %t %p' > "$work/received.txt" &
pids+=($!)
sleep 0.5

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
recorders=()
for i in $(seq "$k"); do
    w=$work/b$i
    mkdir -p "$w"
    cp -r "$here/examples/." "$w/"
    sed -i 's/^IFNAME=.*/IFNAME=VX8K\r/' "$w/zel08.ini"
    : > "$w/vmw.vmc"
    for _ in 1 2 3 4 5 6 7 8; do printf -- '-1\r\n1\r\n1\r\n' >> "$w/vmw.vmc"; done
    printf 'bench\r\n1\r\n' >> "$w/vmw.vmc"
    "$sim" --val "$w/VX8K.VAL" --link "$w/sim.tty" --answer-all >/dev/null 2>&1 &
    pids+=($!)
done
for i in $(seq "$k"); do
    w=$work/b$i
    for _ in $(seq 50); do [ -e "$w/sim.tty" ] && break; sleep 0.1; done
    printf '\r\n[Ports]\r\nCOM1=%s\r\n' "$w/sim.tty" >> "$w/zel08.ini"
    [ "$mqtt" = 1 ] && printf '[MQTT]\r\nHOST=127.0.0.1\r\nPORT=%s\r\nTOPIC=plant/b%s\r\nCLIENTID=b%s\r\n' \
        "$port" "$i" "$i" >> "$w/zel08.ini"
    (cd "$w" && LANG=de_DE.UTF-8 QT_QPA_PLATFORM=offscreen exec "$recorder" "$((seconds + 10))" rec 2>"$w/recorder.log") &
    recorders+=($!)
    pids+=($!)
done

sleep 3 # the recorders start recording two seconds after they start; they record ten seconds longer than measured
broker_start=$(cpu_ticks "$broker_pid")
start_ns=$(date +%s%N)
rec_start=0
for p in "${recorders[@]}"; do rec_start=$((rec_start + $(cpu_ticks "$p"))); done
# Per thread of the first recorder: the plant link's network thread shows apart from the GUI thread.
thread_ticks() { for t in /proc/"$1"/task/*; do printf '%s %s\n' "${t##*/}" "$(awk '{print $14 + $15}' "$t/stat")"; done; }
thread_start=$(thread_ticks "${recorders[0]}")
sleep "$seconds"
broker_end=$(cpu_ticks "$broker_pid")
rec_end=0
for p in "${recorders[@]}"; do rec_end=$((rec_end + $(cpu_ticks "$p"))); done
thread_end=$(thread_ticks "${recorders[0]}")
end_ns=$(date +%s%N)
for p in "${recorders[@]}"; do wait "$p" || true; done
sleep 1

expected=0
for i in $(seq "$k"); do
    lines=$(($(wc -l < "$work/b$i/rec1.asc") - 4))
    expected=$((expected + lines))
done
# Samples per second over the span of their own time stamps; each sample's way from its tick to the subscriber.
read -r received distinct span < <(awk '{ n++; split($2, t, "/"); match($3, /"tick":[0-9]+/);
    key = t[2] " " substr($3, RSTART + 7, RLENGTH - 7); if (!(key in seen)) { seen[key] = 1; d++ }
    match($3, /T[0-9:.]+Z/); split(substr($3, RSTART + 1, RLENGTH - 2), h, ":"); x = h[1] * 3600 + h[2] * 60 + h[3]
    if (n == 1 || x < lo) lo = x; if (n == 1 || x > hi) hi = x }
    END { printf "%d %d %.3f\n", n, d, hi - lo }' "$work/received.txt")
# Seconds of the day on both sides, so plain awk does; a sample across midnight is taken back by a day.
awk '{ match($3, /T[0-9:.]+Z/); split(substr($3, RSTART + 1, RLENGTH - 2), h, ":")
    sent = h[1] * 3600 + h[2] * 60 + h[3]; got = $1 % 86400; d = got - sent
    if (d < -43200) d += 86400; printf "%.3f\n", d * 1000 }' "$work/received.txt" | sort -n > "$work/latency.txt"
latency=$(awk '{ v[NR] = $1 } END { if (NR == 0) { print "none"; exit }
    i50 = int(NR * 0.50); if (i50 < 1) i50 = 1; i99 = int(NR * 0.99); if (i99 < 1) i99 = 1
    printf "p50 %.1f ms, p99 %.1f ms, max %.1f ms over %d samples", v[i50], v[i99], v[NR], NR }' "$work/latency.txt")
awk -v k="$k" -v mqtt="$mqtt" -v want="$expected" -v rec="$received" -v dis="$distinct" -v span="$span" -v lat="$latency" \
    -v bt=$((broker_end - broker_start)) -v rt=$((rec_end - rec_start)) -v hz="$hz" -v ns=$((end_ns - start_ns)) \
    -v secs="$seconds" 'BEGIN {
    s = ns / 1e9
    printf "K=%d recorders, 8 channels at 0.1 s, CPU measured over %d s of recording, plant link %s\n", k, secs, mqtt == 1 ? "on" : "off"
    printf "samples in the recording files: %d\n", want
    if (mqtt == 1) {
        printf "samples at the subscriber: %d (%d distinct), %.1f samples/s over %.1f s; lost: %d\n", rec, dis, dis / span, span, want - dis
        printf "tick to subscriber: %s\n", lat
        printf "broker CPU: %.2f %% of one core\n", 100 * bt / hz / s
    }
    printf "recorders CPU: %.2f %% of one core in all, %.3f %% each\n", 100 * rt / hz / s, 100 * rt / hz / s / k }'
echo "threads of the first recorder (main thread first; the plant link's is the one started after Qt's):"
join <(echo "$thread_start" | sort) <(echo "$thread_end" | sort) | sort -n |
    awk -v hz="$hz" -v ns=$((end_ns - start_ns)) '{ printf "  thread %s: %.3f %% of one core\n", $1, 100 * ($3 - $2) / hz / (ns / 1e9) }'
grep -h "message:" "$work"/b*/recorder.log | sort | uniq -c | head -5 || true
