#!/usr/bin/env bash
# Installs what the build, the tests and the program need (Debian 12, as root) and makes sure
# the local MariaDB server is up.
set -euo pipefail

packages=(
    cmake g++ make ccache pkg-config cppcheck
    libmariadb-dev mariadb-server mariadb-client
    libgtest-dev libbenchmark-dev
    qt6-base-dev qt6-translations-l10n libgl-dev fonts-liberation
    xvfb xauth xdotool dpkg-dev desktop-file-utils
    lintian appstream pkexec polkitd dbus
    mutter weston xwayland x11-xserver-utils dbus-x11
    mmdebstrap tcpdump
)

source "$(dirname "$0")/lib/as-root.sh"
as_root "$@"

bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

bash "$(dirname "$0")/local-server.sh" ensure
