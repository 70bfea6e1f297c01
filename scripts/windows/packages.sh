#!/usr/bin/env bash
# Installs what the Windows build and its tests under Wine need (Debian 12, as root): the
# MinGW-w64 cross compiler, Qt's Hungarian texts, the packers, Wine and the display the tests use.
set -euo pipefail
source "$(dirname "$0")/../lib/as-root.sh"
as_root "$@"
cd "$(dirname "$0")/../.."

bash scripts/install-packages.sh \
    cmake ninja-build ccache g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev \
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgtest-dev zip unzip nsis \
    librsvg2-bin icoutils \
    wine wine64 xvfb xdotool xclip x11-xkb-utils xkb-data tcpdump
