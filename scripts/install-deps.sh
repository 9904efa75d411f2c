#!/usr/bin/env bash
# Installs the Debian packages the recorder and its tests need, only when some are missing; for the tests also
# the German locale (decimal comma) that the number tables run under and the MinGW cross compiler of the
# Windows check. --pictures: what scripts/pictures.sh needs to make the README's pictures.
set -euo pipefail
packages=(qt6-base-dev qt6-serialport-dev qt6-translations-l10n fonts-liberation libgl-dev pkg-config libmosquitto-dev)
tests=false
[ "${1:-}" = "--tests" ] && tests=true
# The plant link's tests also run RabbitMQ's MQTT plugin and an InfluxDB; setpriv (util-linux) starts RabbitMQ
# as its own user when the tests run as root.
$tests && packages+=(libgtest-dev libbenchmark-dev locales poppler-utils mosquitto mosquitto-clients openssl
    rabbitmq-server influxdb util-linux)
[ "${1:-}" = "--pictures" ] && packages+=(xvfb xauth xdotool imagemagick poppler-utils)
$tests && packages+=(g++-mingw-w64-x86-64-posix) # the test command's Windows check
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

has_german_locale() { locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; }
if $tests && ! has_german_locale; then
    echo "Generating locale de_DE.UTF-8"
    if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
        $sudo sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen
        grep -q '^de_DE.UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
        $sudo locale-gen >/dev/null
    fi
    has_german_locale || $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
    # The comma-locale tests fail without it; say why here rather than there.
    has_german_locale || { echo "install-deps: locale de_DE.UTF-8 could not be made" >&2; exit 1; }
fi
