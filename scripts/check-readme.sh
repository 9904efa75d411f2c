#!/usr/bin/env bash
# Runs the README's install recipes as written, in a copy of the sources, for both prefixes: /usr/local (its
# "sudo" installs below a scratch DESTDIR) and ~/.local (in a scratch HOME). Then the "start" recipe runs the
# installed launcher offscreen: its first start without an adapter offers the demo (answered yes), the demo is
# ended as the operator ends the recorder, and nothing may outlive it. Never touches the real /usr/local or home.
# The recipes are the code blocks that follow a "<!-- check-readme: NAME -->" line.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
observer=""
cleanup() {
    [ -n "$observer" ] && kill "$observer" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "check-readme: $*" >&2; exit 1; }

recipe() { # name: the lines of that recipe
    awk -v want="<!-- check-readme: $1 -->" '
        $0 == want { armed = 1; next }
        armed && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$here/README.md"
}
for name in build system user start; do
    [ -n "$(recipe "$name")" ] || fail "README.md has no recipe '$name'"
done

# The sources as a fresh clone has them, with what is not committed yet. The copy is always at the same place
# relative to its build, so with CCACHE_BASEDIR a later run takes the compiler's work from the cache.
mkdir -p "$tmp/src"
(cd "$here" && git ls-files -co --exclude-standard -z | xargs -0 cp -P --parents -t "$tmp/src")

# sudo installs below the scratch root, so "sudo cmake --install" lands in $tmp/root/usr/local.
mkdir -p "$tmp/shim" "$tmp/root"
cat >"$tmp/shim/sudo" <<EOF
#!/bin/sh
exec env DESTDIR="$tmp/root" "\$@"
EOF
# The launcher's dialogs: the demo is taken, every question logged.
cat >"$tmp/shim/ask" <<EOF
#!/bin/sh
printf '%s\n' "\$1: \$3" >>"$tmp/asked"
exit 0
EOF
chmod +x "$tmp/shim/sudo" "$tmp/shim/ask"
mkdir -p "$tmp/no-adapters"

run() { # limit home extra-path recipes...: the recipes in one shell, as typed one after the other
    local limit=$1 home=$2 path=$3
    shift 3
    local script=""
    for r in "$@"; do script+="$(recipe "$r")"$'\n'; done
    mkdir -p "$home"
    (cd "$tmp/src" && env -u DISPLAY -u WAYLAND_DISPLAY -u ZEL08_WORKDIR -u ZEL08_DEMO_DIR HOME="$home" \
        PATH="$tmp/shim:$path$PATH" QT_QPA_PLATFORM=offscreen ZEL08_SERIAL_DIR="$tmp/no-adapters" \
        ZEL08_ASK="$tmp/shim/ask" CCACHE_BASEDIR="$tmp/src" timeout "$limit" bash -euo pipefail -c "$script")
}

# pids of processes started from bindir whose working directory is dir
started_from() {
    local bindir=$1 dir=$2 p
    for p in /proc/[0-9]*; do
        case $(readlink "$p/exe" 2>/dev/null) in "$bindir"/*) ;; *) continue ;; esac
        [ "$(readlink "$p/cwd" 2>/dev/null)" = "$dir" ] && echo "${p#/proc/}"
    done
    return 0
}

# Plays the operator: every demo recorder that comes up is closed after a second (SIGTERM takes the window's
# close path). Runs until it is killed.
close_demo_recorders() { # bindir home
    local bindir=$1 demo=$2/zel08-demo pid closed=" "
    while :; do
        for pid in $(started_from "$bindir" "$demo"); do
            [ "$(readlink "/proc/$pid/exe")" = "$bindir/zel08" ] || continue
            case $closed in *" $pid "*) continue ;; esac
            sleep 1
            kill -TERM "$pid" 2>/dev/null || true
            closed+="$pid "
        done
        sleep 0.1
    done
}
start_observer() { close_demo_recorders "$@" & observer=$!; }
stop_observer() { kill "$observer" 2>/dev/null || true; wait "$observer" 2>/dev/null || true; observer=""; }

check_install() { # label bindir home exec-line
    local label=$1 bindir=$2 home=$3 exec_line=$4
    for p in zel08 zel08-sim zel08-start zel08-ask; do
        [ -x "$bindir/$p" ] || fail "$label: no $bindir/$p"
    done
    local apps
    apps=$(dirname "$bindir")/share/applications
    grep -qx "Exec=$exec_line" "$apps/zel08.desktop" || fail "$label: menu entry does not start $exec_line"
    grep -qx "Exec=$exec_line --demo" "$apps/zel08-demo.desktop" || fail "$label: demo entry does not start it"
}

check_start() { # label bindir home: after the start recipe
    local label=$1 bindir=$2 home=$3
    grep -q '^question: Kein USB-Seriell-Adapter' "$tmp/asked" || fail "$label: the first start did not offer the demo"
    [ -f "$home/zel08/zel08.ini" ] || fail "$label: ~/zel08 not filled from the examples"
    grep -qi '^\[Ports\]' "$home/zel08/zel08.ini" && fail "$label: ~/zel08/zel08.ini got a [Ports] section"
    grep -q 'sim.tty' "$home/zel08-demo/zel08.ini" && fail "$label: the demo's zel08.ini keeps the simulator's line"
    [ -e "$home/zel08-demo/sim.tty" ] && fail "$label: the simulator's terminal is still there"
    [ -z "$(started_from "$bindir" "$home/zel08-demo")" ] || fail "$label: a program outlived the demo"
    rm -f "$tmp/asked"
    echo "check-readme: $label ok"
}

echo "check-readme: building as the README says (in $tmp/src)"
run 3h "$tmp/home-build" "" build

# For every user: /usr/local/bin is on the PATH of every login.
home="$tmp/home-system"
run 5m "$home" "" system
bindir="$tmp/root/usr/local/bin"
check_install /usr/local "$bindir" "$home" /usr/local/bin/zel08-start
start_observer "$bindir" "$home"
run 2m "$home" "$bindir:" start
stop_observer
check_start /usr/local "$bindir" "$home"

# For oneself: the recipe's own PATH line must be enough.
home="$tmp/home-user"
start_observer "$home/.local/bin" "$home"
run 5m "$home" "" user start
stop_observer
check_install '~/.local' "$home/.local/bin" "$home" "$home/.local/bin/zel08-start"
check_start '~/.local' "$home/.local/bin" "$home"
