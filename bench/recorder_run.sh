# What record_cpu.sh and soak.sh share: the recorder under Xvfb against the interface simulator, recording eight
# channels at 0.1 s, and readings of its CPU time, wake-ups and memory. Sourced, not run.
#   needs: here (repository root), work (scratch directory, made current); sets pid, sim_log, link

zel08=${ZEL08:-$here/build/zel08}
sim=${ZEL08_SIM:-$here/build/tools/sim/zel08-sim}
floor=${ZEL08_FLOOR:-$here/build/bench/protocol_floor}
listener=${ZEL08_A11Y_LISTENER:-$here/build/bench/a11y_listener}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install xvfb xdotool)" >&2; exit 1; }
done
[ -x "$zel08" ] && [ -x "$sim" ] && [ -x "$floor" ] ||
    cmake --build "$here/build" -j2 --target zel08 zel08-sim protocol_floor >/dev/null

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The examples with VX8K, all eight channels on, limits -1..1, interval 1 (0.1 s), in dir (default: work).
prepare_workdir() {
    local dir=${1:-$work}
    mkdir -p "$dir"
    cp -r "$here/examples/." "$dir/"
    cd "$dir"
    sed -i 's/^IFNAME=.*/IFNAME=VX8K\r/' zel08.ini
    : >vmw.vmc
    for _ in 1 2 3 4 5 6 7 8; do printf -- '-1\r\n1\r\n1\r\n' >>vmw.vmc; done
    printf 'bench\r\n1\r\n' >>vmw.vmc
    link=$dir/sim.tty
    printf '\r\n[Ports]\r\nCOM1=%s\r\n' "$link" >>zel08.ini
}

# start_sim LOG [simulator options...]: answers every channel; logs each command it receives.
start_sim() {
    sim_log=$1
    shift
    rm -f "$link"
    "$sim" --val VX8K.VAL --link "$link" --answer-all --verbose "$@" >/dev/null 2>"$sim_log" &
    sim_pid=$!
    pids+=("$sim_pid")
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
}

stop_sim() {
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
}

requests() { grep -c ' REQUEST' "$sim_log" || true; }

start_display() {
    local display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$display
    for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
}

# A private session bus on which the recorder finds the accessibility bus and its registry, as on a desktop with
# a screen reader; sets a11y_env, the environment the recorder is started with. Its own runtime folder keeps the
# accessibility bus apart from any other on this machine.
start_a11y_bus() {
    command -v dbus-daemon >/dev/null && command -v gdbus >/dev/null && [ -x /usr/libexec/at-spi-bus-launcher ] ||
        { echo "missing the accessibility bus (apt-get install dbus at-spi2-core libglib2.0-bin)" >&2; exit 1; }
    local runtime=$work/a11y-runtime out
    mkdir -p "$runtime"
    chmod 700 "$runtime"
    out=$(XDG_RUNTIME_DIR=$runtime dbus-daemon --session --fork --print-address=1 --print-pid=1)
    bus_address=$(sed -n 1p <<<"$out")
    bus_pid=$(sed -n 2p <<<"$out")
    pids+=("$bus_pid")
    a11y_env=(DBUS_SESSION_BUS_ADDRESS="$bus_address" XDG_RUNTIME_DIR="$runtime" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
}

# Ends the session bus; the accessibility bus and its registry end with it.
stop_a11y_bus() {
    kill "$bus_pid" 2>/dev/null || true
    a11y_env=()
}

# How many applications the accessibility registry knows: the recorder is one once Qt's bridge is up.
a11y_apps() {
    local address
    address=$(env DBUS_SESSION_BUS_ADDRESS="$bus_address" dbus-send --session --print-reply=literal \
        --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ' || true)
    [ -n "$address" ] || { echo 0; return; }
    local n=0
    for _ in $(seq 10); do # the bridge registers a moment after the window is up
        n=$(timeout 5 gdbus call --address "$address" --dest org.a11y.atspi.Registry \
            --object-path /org/a11y/atspi/accessible/root --method org.freedesktop.DBus.Properties.Get \
            org.a11y.atspi.Accessible ChildCount 2>/dev/null | tr -dc '0-9' || true)
        [ "${n:-0}" != 0 ] && break
        sleep 0.5
    done
    echo "${n:-0}"
}

a11y_env=()
# Starts the recorder, waits for its window and its channel set-up, and types the base name "rec".
start_recorder() {
    env "${a11y_env[@]}" LANG=de_DE.UTF-8 "$zel08" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    win=""
    for _ in $(seq 100); do
        win=$(xdotool search --name '^ZEL08' 2>/dev/null | head -n 1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || { echo "recorder window did not appear" >&2; exit 1; }
    sleep 2 # start-up continuation and channel set-up
    # Base name "rec" into Edit2 (window coordinates of the design layout).
    xdotool mousemove --window "$win" 300 443 click 1
    xdotool type --delay 20 rec
}

# Ticks or unticks "&Record".
click_record() { xdotool mousemove --window "$win" 318 418 click 1; }

# CPU time of the whole process (every thread) in nanoseconds, exact to the scheduler's clock.
cpu_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
# Context switches of the main thread: each one is a sleep and a wake-up.
main_switches() { awk '/ctxt_switches/ { s += $2 } END { print s }' /proc/"$pid"/task/"$pid"/status; }
rss_kb() { awk '/VmRSS/ { print $2 }' /proc/"$pid"/status; }
hwm_kb() { awk '/VmHWM/ { print $2 }' /proc/"$pid"/status; }
now_ns() { date +%s%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# Lines of recording file c, found whatever its case.
file_lines() {
    local f
    f=$(ls | grep -i -x "rec$1.asc" || true)
    if [ -n "$f" ]; then wc -l <"$f"; else echo missing; fi
}
