#!/usr/bin/env bash
# Builds the recorder and starts it in a working directory (default: run/ beside the sources) that holds the
# example files. When zel08.ini there maps no device to the interface's port, the interface simulator is
# started and wired in, so live values show at once.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL08_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
targets=(zel08)
[ -f "$here/tools/sim/CMakeLists.txt" ] && targets+=(zel08-sim)
cmake --build "$here/build" -j"$(nproc)" --target "${targets[@]}"

workdir=${ZEL08_WORKDIR:-$here/run}
mkdir -p "$workdir"
# Copy the examples without overwriting what the operator changed.
cp -rn "$here/examples/." "$workdir/"
cd "$workdir"

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

ini_value() { # section key: the value of key in section of zel08.ini, case-insensitive, or nothing
    awk -v s="$1" -v k="$2" 'BEGIN{IGNORECASE=1} /^[ \t]*\[/{in_s=(tolower($0) ~ "^[ \t]*\\[" tolower(s) "\\]")}
        in_s && /=/ {split($0,a,"="); gsub(/^[ \t]+|[ \t\r]+$/,"",a[1]); if (tolower(a[1])==tolower(k)) {
        v=substr($0,index($0,"=")+1); gsub(/^[ \t]+|[ \t\r]+$/,"",v); print v; exit}}' zel08.ini 2>/dev/null
}
if_name=$(ini_value Parameter IFNAME); if_name=${if_name:-VX3K}
val=$(ls | grep -i -x "${if_name}.val" | head -n 1 || true)
port=1
if [ -n "$val" ]; then
    p=$(awk 'BEGIN{IGNORECASE=1} /^[ \t]*COMx[ \t]*=/{v=substr($0,index($0,"=")+1); gsub(/[^0-9]/,"",v); print v; exit}' "$val")
    port=${p:-1}
fi
link="$workdir/sim.tty"
mapped=$(ini_value Ports "COM$port")
if { [ -z "$mapped" ] || [ "$mapped" = "$link" ]; } && [ -x "$here/build/tools/sim/zel08-sim" ] && [ -n "$val" ]; then
    "$here/build/tools/sim/zel08-sim" --val "$val" --link "$link" &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    # The mapping goes into this working directory's own zel08.ini; a real device set there is left alone.
    [ -z "$mapped" ] && printf '\r\n[Ports]\r\nCOM%s=%s\r\n' "$port" "$link" >> zel08.ini
    echo "Interface simulator on $link (COM$port)"
fi
"$here/build/zel08" "$@"
