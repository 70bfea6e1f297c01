#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows and packs it, with the client library, Qt, the
# MinGW runtime, README.txt and the licences, into the installer
# build-windows/zelmora-setup-2.0-win64-setup.exe and the zip
# build-windows/zelmora-setup-windows-x64.zip. Installs what it needs and builds the Qt and
# Connector/C toolchain when it is not cached (scripts/windows/toolchain.sh).
set -euo pipefail
source "$(dirname "$0")/../lib/as-root.sh"
as_root "$@"
cd "$(dirname "$0")/../.."

bash scripts/windows/packages.sh

ZELMORA_WINDOWS_CONNECTOR_C=$(bash scripts/windows/toolchain.sh connector-c | tail -n1)
ZELMORA_WINDOWS_QT=$(bash scripts/windows/toolchain.sh qtbase | tail -n1)
export ZELMORA_WINDOWS_CONNECTOR_C ZELMORA_WINDOWS_QT

source scripts/lib/compiler-cache.sh
cmake --preset windows
build="build-windows"
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -C Release >/dev/null)
for package in "$build"/zelmora-setup-*-setup.exe "$build"/zelmora-setup-windows-x64.zip; do
    echo "windows build: $package ($(du -k "$package" | cut -f1) KiB)"
done
