#!/usr/bin/env bash
# Builds, once, what the Windows build of the program needs and Debian does not ship: Qt's
# qtbase for Windows and the MariaDB client library as libmariadb.dll, both cross-compiled with
# Debian's MinGW-w64 from Debian's own source packages. The result is cached outside the clone,
# under a folder named after this script's inputs, and reused while it is complete.
# Prints the cache folder on its last line; everything else goes to stderr.
#   ZELMORA_WINDOWS_CACHE  cache root (default /var/cache/zelmora-windows)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
cache_root="${ZELMORA_WINDOWS_CACHE:-/var/cache/zelmora-windows}"
jobs="$(nproc)"

say() { echo "windows-toolchain: $*" >&2; }

# Qt for Windows must be the same release as the host tools it is built with.
qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
inputs_hash="$(cat "$here/toolchain.sh" "$here/mingw-w64-x86_64.cmake" | sha256sum | cut -c1-12)"
prefix="$cache_root/qt-${qt_version%%+*}-$inputs_hash"

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9

if [ -f "$prefix/.complete" ]; then
    say "reusing $prefix"
    echo "$prefix"
    exit 0
fi

say "building into $prefix (Qt takes about 35 minutes on two cores)"
started=$SECONDS
rm -rf "$prefix"
mkdir -p "$prefix"
cp "$here/mingw-w64-x86_64.cmake" "$prefix/toolchain.cmake"
work="$prefix/work"
mkdir -p "$work"

# The sources come through a private list with deb-src entries, leaving the machine's apt
# configuration as it is. The security archive serves no sources here, so the client library
# is the point release's.
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
cat >"$apt_dir/sources/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
private_apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
             -o "Dir::State::Lists=$apt_dir/lists")
apt-get "${private_apt[@]}" update -qq >&2
(cd "$work" && apt-get "${private_apt[@]}" source -qq "qt6-base=$qt_version" mariadb >&2)
qt_source="$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
mariadb_source="$(find "$work" -maxdepth 1 -type d -name 'mariadb-*' | head -n1)"
say "sources: $(basename "$qt_source"), $(basename "$mariadb_source")"

# The client library: Windows' own TLS; the authentication plugins built in, so the DLL
# needs no plugin folder.
say "building libmariadb.dll"
cmake -S "$mariadb_source/libmariadb" -B "$work/build-mariadb" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix/mariadb" \
    -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_EXTERNAL_ZLIB=OFF \
    -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC \
    -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC \
    -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC -DCLIENT_PLUGIN_PARSEC=STATIC \
    -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF -DCLIENT_PLUGIN_REMOTE_IO=OFF >&2
cmake --build "$work/build-mariadb" --parallel "$jobs" >&2
mkdir -p "$prefix/mariadb/bin" "$prefix/mariadb/licenses"
find "$work/build-mariadb" -name libmariadb.dll -exec cp {} "$prefix/mariadb/bin/" \;
cp "$mariadb_source/libmariadb/COPYING.LIB" "$prefix/mariadb/licenses/Connector-C-COPYING.LIB"
test -f "$prefix/mariadb/bin/libmariadb.dll"

# qtbase: only the modules the program and its tests use. The repacked Debian source lacks
# the Wintab headers, hence no tablet events.
say "configuring qtbase"
mkdir -p "$work/build-qt"
(cd "$work/build-qt" && "$qt_source/configure" -prefix "$prefix/qt" \
    -xplatform win32-g++ -qt-host-path /usr -release -shared \
    -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-icu -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-pcre \
    -qt-harfbuzz -no-feature-sql -no-feature-network -no-feature-tabletevent \
    -no-feature-printsupport -no-feature-concurrent -no-feature-xml \
    -- -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2)
say "building qtbase"
cmake --build "$work/build-qt" --parallel "$jobs" >&2
cmake --install "$work/build-qt" >&2
mkdir -p "$prefix/qt/licenses"
cp "$qt_source/LICENSES/"LGPL-3.0-only.txt "$qt_source/LICENSES/"GPL-3.0-only.txt "$prefix/qt/licenses/" 2>/dev/null \
    || cp "$qt_source/LICENSE.LGPL3" "$prefix/qt/licenses/"

rm -rf "$work"
touch "$prefix/.complete"
say "done in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
echo "$prefix"
