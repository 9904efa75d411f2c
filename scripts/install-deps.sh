#!/usr/bin/env bash
# Installs the Debian packages the recorder and its tests need, only when some are missing.
set -euo pipefail
packages=(qt6-base-dev qt6-serialport-dev fonts-liberation libgl-dev)
[ "${1:-}" = "--tests" ] && packages+=(libgtest-dev libbenchmark-dev poppler-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
