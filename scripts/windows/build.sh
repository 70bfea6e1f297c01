#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows and packs it, with the client library, Qt, the
# MinGW runtime and the licence texts, into build-windows/zelmora-setup-windows-x64.zip.
# Installs what it needs and builds the Qt/Connector-C toolchain when it is not cached
# (scripts/windows/toolchain.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || exec sudo bash "$0" "$@"

bash scripts/install-packages.sh \
    cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev \
    qt6-base-dev qt6-base-dev-tools libmariadb-dev libgtest-dev zip unzip

toolchain=$(bash scripts/windows/toolchain.sh | tail -n1)

build=build-windows
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain/qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZELMORA_BENCHMARKS=OFF -DCMAKE_INSTALL_BINDIR=. \
    -DMARIADB_INCLUDE_DIR=/usr/include/mariadb \
    -DZELMORA_WINDOWS_TOOLCHAIN="$toolchain"
cmake --build "$build" --parallel "$(nproc)"

# The folder a user unzips: what the install rules put there, stripped.
name=zelmora-setup-windows-x64
stage="$build/stage"
rm -rf "$stage" "$build/$name.zip"
cmake --install "$build" --prefix "$stage/$name" >/dev/null
find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
(cd "$stage" && zip -qr -X "../$name.zip" "$name")
echo "windows build: $build/$name.zip ($(du -k "$build/$name.zip" | cut -f1) KiB)"
