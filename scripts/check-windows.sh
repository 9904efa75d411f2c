#!/usr/bin/env bash
# Compiles every source of the recorder and of its tools for Windows, syntax only, with the MinGW cross compiler
# and the flags of the real build, so that a call only POSIX systems have fails the run here and not on a bench
# PC. The simulator (tools/sim) serves a pseudo-terminal and stays POSIX-only.
# Usage: scripts/check-windows.sh [source ...]   (default: every *.cpp under src/ and tools/ but tools/sim)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cxx=x86_64-w64-mingw32-g++-posix

if ! command -v "$cxx" >/dev/null; then
    echo "Installing: g++-mingw-w64-x86-64-posix"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends g++-mingw-w64-x86-64-posix
fi

# Platform code belongs in src/platform. A POSIX call elsewhere behind #ifndef Q_OS_WIN compiles here but
# leaves Windows without the behaviour: it fails the run, so it moves into the platform layer.
if conditionals=$(cd "$here" && grep -rnE \
    '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif).*(Q_OS_WIN|Q_OS_UNIX|Q_OS_LINUX|_WIN32|__unix__|__linux__)' \
    src tools --include='*.cpp' --include='*.h' | grep -vE '^(src/platform|tools/sim)/'); then
    echo "check-windows: platform conditionals outside src/platform:" >&2
    echo "$conditionals" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The real build's compile commands, from a folder of its own so no build folder is touched.
cmake -S "$here" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DZEL08_BENCH=OFF \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }

# The MQTT library's header is portable C; only it is made visible, never the host's C library beside it.
mkdir -p "$work/include"
mosquitto_dir=$(pkg-config --variable=includedir libmosquitto 2>/dev/null || echo /usr/include)
for h in mosquitto.h mqtt_protocol.h; do
    [ -f "$mosquitto_dir/$h" ] && cp "$mosquitto_dir/$h" "$work/include/"
done

if [ $# -gt 0 ]; then
    sources=()
    for s in "$@"; do sources+=("$(cd "$(dirname "$s")" && pwd)/$(basename "$s")"); done
else
    mapfile -t sources < <(cd "$here" && find src tools -name '*.cpp' -not -path 'tools/sim/*' | sort |
        sed "s|^|$here/|")
fi
printf '%s\n' "${sources[@]}" >"$work/sources.txt"

# One response file per source: its own command from the build, host-only flags dropped, host system include
# folders left out, and what Qt's Windows build defines for every user of its headers.
cat >"$work/flags.cmake" <<'EOF'
file(READ "${db}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(union "")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(JSON command GET "${json}" ${i} command)
  separate_arguments(args UNIX_COMMAND "${command}")
  list(POP_FRONT args)
  set(kept "")
  set(skip_next FALSE)
  set(system_next FALSE)
  foreach(a IN LISTS args)
    if(skip_next)
      set(skip_next FALSE)
      continue()
    endif()
    if(system_next)
      set(system_next FALSE)
      set(a "-isystem${a}")
    endif()
    if(a STREQUAL "-o" OR a STREQUAL "-c")
      set(skip_next TRUE)
    elseif(a STREQUAL "-isystem")
      set(system_next TRUE)
    elseif(a MATCHES "^-(I|isystem)(.*)$")
      set(dir "${CMAKE_MATCH_2}")
      if(dir MATCHES "^/usr(/local)?/include/?$")
        continue()
      elseif(dir MATCHES "^(.*/mkspecs)/[^/]+$")
        if(EXISTS "${CMAKE_MATCH_1}/win32-g++")
          list(APPEND kept "-isystem${CMAKE_MATCH_1}/win32-g++")
        endif()
      else()
        list(APPEND kept "${a}")
      endif()
    elseif(a MATCHES "^-(D|U|std=|W)")
      list(APPEND kept "${a}")
    endif()
  endforeach()
  if(file MATCHES "^${root}/(src|tools)/")
    list(APPEND union ${kept})
  endif()
  set("flags_${file}" "${kept}")
endforeach()
list(REMOVE_DUPLICATES union)

file(STRINGS "${sources}" wanted)
set(index 0)
foreach(file IN LISTS wanted)
  if(DEFINED "flags_${file}")
    set(kept "${flags_${file}}")
  else()
    # A source no target builds yet still gets checked, with the flags of every target together.
    set(kept "${union}")
  endif()
  set(text "")
  foreach(a IN LISTS kept extra)
    string(REPLACE "\\" "\\\\" a "${a}")
    string(REPLACE "\"" "\\\"" a "${a}")
    string(APPEND text "\"${a}\"\n")
  endforeach()
  string(APPEND text "\"${file}\"\n")
  file(WRITE "${out}/${index}.rsp" "${text}")
  math(EXPR index "${index} + 1")
endforeach()
EOF
extra=(-fsyntax-only -Werror "-I$work/include"
    -DUNICODE -D_UNICODE -DWIN32 -DWIN64 -DMINGW_HAS_SECURE_API=1)
mkdir -p "$work/rsp"
cmake -Ddb="$work/build/compile_commands.json" -Droot="$here" -Dsources="$work/sources.txt" -Dout="$work/rsp" \
    "-Dextra=$(IFS=';'; echo "${extra[*]}")" -P "$work/flags.cmake"

check_one() {
    local rsp=$1 source
    source=$(tail -n1 "$rsp" | tr -d '"')
    if ! "$cxx" "@$rsp" >"$rsp.log" 2>&1; then
        echo "${source#"$here"/}" >"$rsp.failed"
    fi
}
export -f check_one
export cxx here
find "$work/rsp" -name '*.rsp' -print0 | xargs -0 -n1 -P"$(nproc)" bash -c 'check_one "$0"'

total=${#sources[@]}
failed=0
for log in "$work"/rsp/*.rsp.log; do
    if [ -f "${log%.log}.failed" ]; then
        failed=$((failed + 1))
        echo "--- $(cat "${log%.log}.failed")" >&2
        head -n 40 "$log" >&2
    fi
done
if [ "$failed" -gt 0 ]; then
    echo "check-windows: $failed of $total sources do not compile for Windows" >&2
    exit 1
fi
echo "check-windows: all $total sources compile for Windows"
