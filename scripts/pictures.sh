#!/usr/bin/env bash
# Makes the README's pictures in docs/ from the program itself: run.sh starts the recorder with the simulator
# in a new demo working directory on a virtual display, xdotool plays the operator (inspector, batch, base
# name, Record, export, a range for the grid window, "&Drucken"), import takes the windows, and the printed
# report goes to a PDF that pdftoppm turns into a picture. Takes about four minutes: the chart has to fill.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${ZEL08_PICTURES_INNER:-}" ]; then
    "$here/scripts/install-deps.sh" --pictures
    # The script once more inside its own virtual display.
    ZEL08_PICTURES_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

out=${ZEL08_PICTURES_OUT:-$here/docs}
tmp=$(mktemp -d)
recorder_pid=""
cleanup() {
    [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# No printer, whatever the machine has: "&Drucken" then asks for a PDF file.
export CUPS_SERVER="$tmp/no-cups"
export ZEL08_WORKDIR="$tmp/demo"
"$here/scripts/run.sh" >"$tmp/run.log" 2>&1 &
recorder_pid=$!

# window NAME-PATTERN: the id of the visible window of that title, waiting for it up to 15 minutes (a first
# run.sh builds the recorder).
window() {
    local id=""
    for _ in $(seq 9000); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return; }
        kill -0 "$recorder_pid" 2>/dev/null || { cat "$tmp/run.log" >&2; echo "pictures: recorder ended" >&2; exit 1; }
        sleep 0.1
    done
    echo "pictures: no window $1" >&2
    exit 1
}
# Without a window manager nobody moves the keyboard focus: each step gives it to its window itself.
focus() { xdotool windowfocus --sync "$1"; sleep 0.2; }
click() { focus "$1"; xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
keys() { focus "$1"; xdotool key "${@:2}"; sleep 0.3; }
type_into() { click "$1" "$2" "$3"; xdotool key ctrl+a; xdotool type --delay 40 "$4"; sleep 0.3; }
shot() { import -window "$1" "$2"; echo "pictures: $2"; }

main=$(window '^ZEL08 ')
sleep 3 # live values in the displays
type_into "$main" 70 435 "Anna Müller"   # Prüfer
type_into "$main" 80 477 "B-42"          # Charge
type_into "$main" 317 443 "probe"        # Basisdateiname
click "$main" 318 418                    # &Record
# At the demo's interval of 0.2 s the chart is half full after a minute.
sleep 62
shot "$main" "$tmp/main-window.png"
click "$main" 173 468                    # Export => PRQ17 alle, every minute into ascii/
# Full after 126 s; a little more, and the chart has scrolled and the first export has run.
sleep 72
shot "$main" "$tmp/recording.png"
click "$main" 318 418                    # end the recording
sleep 0.5

# A range of the chart, then a double click on channel 1's display: the grid window.
xdotool mousemove --window "$main" 300 200 mousedown 1 mousemove --window "$main" 450 200 \
    mousemove --window "$main" 600 200 mouseup 1
sleep 0.5
xdotool mousemove --window "$main" 35 30 click --repeat 2 --delay 80 1
grid=""
for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --class zel08 2>/dev/null); do
        [ "$id" != "$main" ] && [ "$(xdotool getwindowgeometry "$id" | grep -c 'Geometry: 654x498')" = 1 ] && grid=$id
    done
    [ -n "$grid" ] && break
    sleep 0.1
done
[ -n "$grid" ] || { echo "pictures: no grid window" >&2; exit 1; }
sleep 1
shot "$grid" "$tmp/grid-window.png"
keys "$grid" Escape

# The report: "&Drucken", a PDF file, one comment line below inspector and batch, OK.
keys "$main" alt+d
dialog=$(window '^Bericht speichern unter$')
keys "$dialog" ctrl+a
xdotool type --delay 20 "$tmp/report.pdf"
keys "$dialog" Return
memo=$(window '^Texteingabe$')
keys "$memo" ctrl+End Return
xdotool type --delay 40 "Dichtheit geprüft, Kanal 3 neu kalibriert"
click "$memo" 306 180                    # OK
for _ in $(seq 100); do [ -s "$tmp/report.pdf" ] && break; sleep 0.1; done
sleep 1
pdftoppm -r 75 -png -singlefile "$tmp/report.pdf" "$tmp/report"
echo "pictures: $tmp/report.png"
keys "$main" alt+b                       # "&Beenden"
wait "$recorder_pid" || true
recorder_pid=""

mkdir -p "$out"
for p in main-window recording grid-window report; do
    cp "$tmp/$p.png" "$out/$p.png"
done
echo "pictures: written to $out"

# zel08-spc on the demo's recording "probe": channel 5 (the simulator's noise) as a measured diameter, its
# page as a picture (docs/spc.png).
cmake --build "$here/build" -j"$(nproc)" --target zel08-spc >/dev/null
(cd "$ZEL08_WORKDIR" && "$here/build/tools/spc/zel08-spc" probe --channels 5 --lsl 0.4 --usl 0.7 --part 4711 \
    --part-name Welle --characteristic "5=Durchmesser" --png "$tmp/spc" >/dev/null)
cp "$tmp/spc/probe_kanal5.png" "$out/spc.png"
echo "pictures: $out/spc.png"
