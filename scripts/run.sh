#!/usr/bin/env bash
# Builds the recorder and starts it in a working directory (default: run/ beside the sources) that holds the
# example files; a new one starts as the demo of demo/. When zel08.ini there maps no device to the interface's
# port, the interface simulator is started and wired in, so live values show at once.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL08_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
targets=(zel08)
[ -f "$here/tools/sim/CMakeLists.txt" ] && targets+=(zel08-sim)
cmake --build "$here/build" -j"$(nproc)" --target "${targets[@]}"

workdir=${ZEL08_WORKDIR:-$here/run}
mkdir -p "$workdir"
first_use=false
[ -z "$(ls "$workdir" | grep -i -x zel08.ini || true)" ] && first_use=true
# A new working directory starts as the demo (eight channels, all on); the examples fill in the rest. Nothing
# the operator changed is overwritten.
$first_use && cp -rn "$here/demo/." "$workdir/"
cp -rn "$here/examples/." "$workdir/"
# The statistics export writes into ascii/ (asc_pfad.cfg's default) and stops when it is missing.
$first_use && mkdir -p "$workdir/ascii"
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
port_of() { # the COMx of a definition file, 1 when it names none
    local p
    p=$(awk 'BEGIN{IGNORECASE=1} /^[ \t]*COMx[ \t]*=/{v=substr($0,index($0,"=")+1); gsub(/[^0-9]/,"",v); print v; exit}' "$1")
    echo "${p:-1}"
}
port=1
[ -n "$val" ] && port=$(port_of "$val")
link="$workdir/sim.tty"
mapped=$(ini_value Ports "COM$port")
if { [ -z "$mapped" ] || [ "$mapped" = "$link" ]; } && [ -x "$here/build/tools/sim/zel08-sim" ] && [ -n "$val" ]; then
    # The simulator plays every definition here and answers as the one zel08.ini names, so it follows
    # "Interface laden".
    "$here/build/tools/sim/zel08-sim" --dir "$workdir" --link "$link" &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    # The mapping goes into this working directory's own zel08.ini, for every port a definition here uses and
    # nothing maps yet; a real device set there is left alone.
    new_ports=""
    while IFS= read -r f; do
        p=$(port_of "$f")
        case " $new_ports " in *" $p "*) continue ;; esac
        [ -z "$(ini_value Ports "COM$p")" ] && new_ports="$new_ports $p"
    done < <(ls | grep -i '\.val$')
    if [ -n "$new_ports" ]; then
        lines=""
        for p in $new_ports; do lines="${lines}COM$p=$link"$'\r\n'; done
        if grep -qi '^[[:space:]]*\[Ports\]' zel08.ini; then
            awk -v add="$lines" '{print} !done && tolower($0) ~ /^[ \t]*\[ports\]/ {printf "%s", add; done=1}' \
                zel08.ini > zel08.ini.new && mv zel08.ini.new zel08.ini
        else
            printf '\r\n[Ports]\r\n%s' "$lines" >> zel08.ini
        fi
    fi
    echo "Interface simulator on $link (COM$port), following the interface chosen in the recorder"
fi
"$here/build/zel08" "$@"
