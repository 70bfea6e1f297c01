#!/usr/bin/env bash
# Installs what the build, the tests and the program need (Debian 12, as root) and makes sure
# the local MariaDB server is up with a `test` database.
set -euo pipefail

packages=(
    cmake g++ make pkg-config cppcheck
    libmariadb-dev mariadb-server mariadb-client
    libgtest-dev libbenchmark-dev
    qt6-base-dev libgl-dev fonts-liberation
    xvfb xauth xdotool dpkg-dev desktop-file-utils
    lintian appstream pkexec polkitd dbus
)

[ "$(id -u)" -eq 0 ] || exec sudo bash "$0" "$@"

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash "$(dirname "$0")/local-server.sh" ensure
