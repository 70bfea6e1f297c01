#!/usr/bin/env bash
# toolchain.sh connector-c|qtbase: builds, once, what the Windows build needs and Debian does
# not ship, cross-compiled with Debian's MinGW-w64 from Debian's own source packages:
#   connector-c  the MariaDB client library (libmariadb.dll), its headers and notices (~1 min)
#   qtbase       Qt's qtbase for Windows and the notices of the code it bundles (~40 min)
# Each is cached outside the clone in a folder keyed on a manifest of the inputs that change the
# result (source version, compiler, options, toolchain file, recipe number); the manifest is kept
# beside the result. Prints the folder on its last line; everything else goes to stderr.
#   ZELMORA_WINDOWS_CACHE  cache root (default /var/cache/zelmora-windows)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
cache_root="${ZELMORA_WINDOWS_CACHE:-/var/cache/zelmora-windows}"
entry="${1:?usage: toolchain.sh connector-c|qtbase}"

# Bump by hand when an entry's steps below change in a way the manifest does not show.
connector_c_recipe=1
qtbase_recipe=2
# The sources, pinned. When Debian's archive no longer serves one, move the pin to the version
# it does serve (apt-cache showsrc with the private list below tells which).
mariadb_source_version='1:10.11.18-0+deb12u1'
qt_source_version='6.4.2+dfsg-10'

# The client library: Windows' own TLS; the authentication plugins built in, so the DLL needs no
# plugin folder.
connector_c_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DWITH_EXTERNAL_ZLIB=OFF
    -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC
    -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC
    -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=STATIC -DCLIENT_PLUGIN_PARSEC=STATIC
    -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF -DCLIENT_PLUGIN_REMOTE_IO=OFF
)
# qtbase: only the modules and plugins the program and its tests load: the Windows platform and
# the Vista style, no image format plugins (the icons come from the exe's resources, PNG is
# built into QtGui), and no Direct2D platform plugin (see build_qtbase). The repacked Debian
# source lacks the Wintab headers, hence no tablet events.
qtbase_options=(
    -xplatform win32-g++ -qt-host-path /usr -release -shared
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -qt-zlib -qt-libpng -qt-freetype -qt-pcre
    -qt-harfbuzz -no-feature-sql -no-feature-network -no-feature-tabletevent
    -no-feature-printsupport -no-feature-concurrent -no-feature-xml
    -no-feature-gif -no-feature-ico -no-feature-jpeg
)

say() { echo "windows-toolchain: $*" >&2; }
package_version() { dpkg-query -W -f='${Version}' "$1"; }

case "$entry" in
    connector-c) source_package=mariadb source_version=$mariadb_source_version
                 recipe=$connector_c_recipe options=("${connector_c_options[@]}") ;;
    qtbase)      source_package=qt6-base source_version=$qt_source_version
                 recipe=$qtbase_recipe options=("${qtbase_options[@]}") ;;
    *) echo "usage: toolchain.sh connector-c|qtbase" >&2; exit 2 ;;
esac

manifest() {
    echo "entry $entry"
    echo "recipe $recipe"
    echo "source $source_package $source_version"
    echo "compiler $(/usr/bin/x86_64-w64-mingw32-g++-posix -dumpmachine) $(/usr/bin/x86_64-w64-mingw32-g++-posix -dumpfullversion) $(/usr/bin/x86_64-w64-mingw32-g++-posix -v 2>&1 | grep -o "Thread model: .*")"
    echo "compiler-package g++-mingw-w64-x86-64-posix $(package_version g++-mingw-w64-x86-64-posix)"
    echo "runtime-package mingw-w64-x86-64-dev $(package_version mingw-w64-x86-64-dev)"
    echo "toolchain-file $(sha256sum <"$here/mingw-w64-x86_64.cmake" | cut -d' ' -f1)"
    if [ "$entry" = qtbase ]; then
        echo "host-tools qt6-base-dev-tools $(package_version qt6-base-dev-tools)"
    fi
    printf 'option %s\n' "${options[@]}"
}

# Qt for Windows must be the same release as the host tools it is built with.
if [ "$entry" = qtbase ]; then
    host_release="$(package_version qt6-base-dev-tools)"; host_release="${host_release%%+*}"
    if [ "$host_release" != "${qt_source_version%%+*}" ]; then
        echo "toolchain.sh: the installed Qt host tools are $host_release, the pinned source" \
             "is $qt_source_version: move the pin" >&2
        exit 1
    fi
fi

upstream="${source_version#*:}"; upstream="${upstream%%[-+]*}"
key="$(manifest | sha256sum | cut -c1-12)"
prefix="$cache_root/$entry-$upstream-$key"

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9

if [ -f "$prefix/.complete" ]; then
    say "reusing $prefix"
    echo "$prefix"
    exit 0
fi

say "building $entry into $prefix"
started=$SECONDS
rm -rf "$prefix"
mkdir -p "$prefix"
manifest >"$prefix/manifest.txt"
cp "$here/mingw-w64-x86_64.cmake" "$prefix/toolchain.cmake"
work="$prefix/work"
mkdir -p "$work"

# The source comes through a private list with deb-src entries at the addresses of the machine's
# own Debian archive entries, leaving the machine's apt configuration as it is.
apt_dir="$work/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
source "$here/debian-sources.sh"
source "$here/../lib/debian-archive.sh"
sources=$(from_machine_targets debian_source_list)
[ -n "$sources" ] || { echo "toolchain.sh: the machine's apt sources name no Debian 12 archive" >&2; exit 1; }
echo "$sources" >"$apt_dir/sources/debian-src.sources"
private_apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
             -o "Dir::State::Lists=$apt_dir/lists")
apt-get "${private_apt[@]}" update -qq >&2
(cd "$work" && apt-get "${private_apt[@]}" source -qq "$source_package=$source_version" >&2)
source_dir="$(find "$work" -maxdepth 1 -mindepth 1 -type d ! -name apt | head -n1)"
say "source: $(basename "$source_dir")"

notices="$prefix/notices"
mkdir -p "$notices"

build_connector_c() {
    cmake -S "$source_dir/libmariadb" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
        "${options[@]}" >&2
    cmake --build "$work/build" --parallel "$(nproc)" >&2
    # The public headers the program compiles against, and the DLL.
    cmake --install "$work/build" --prefix "$work/installed" >&2
    mkdir -p "$prefix/include" "$prefix/bin"
    cp -r "$work/installed/include/mariadb" "$prefix/include/mariadb"
    find "$work/build" -name libmariadb.dll -exec cp {} "$prefix/bin/" \;
    test -f "$prefix/bin/libmariadb.dll" && test -f "$prefix/include/mariadb/mysql.h"
    # Licence and the notices in the library's sources that a binary must carry.
    cp "$source_dir/libmariadb/COPYING.LIB" "$notices/COPYING.LIB"
    awk '/This file incorporates/ {p = 1} p && /^ *\*+\/$/ {exit} p' \
        "$source_dir/libmariadb/libmariadb/ma_dtoa.c" >"$notices/ma_dtoa.c-NOTICE"
    awk '{print} /\*\// {exit}' \
        "$source_dir/libmariadb/libmariadb/mariadb_dyncol.c" >"$notices/mariadb_dyncol.c-NOTICE"
    awk '{print} /\*\// {exit}' \
        "$source_dir/libmariadb/external/zlib/zlib.h" >"$notices/zlib.h-NOTICE"
}

build_qtbase() {
    # The Direct2D platform plugin is never loaded. Not by -no-feature-direct2d: in Qt 6.4 that
    # also takes QtGui's DirectWrite font engine and font database, which the Windows platform
    # plugin still refers to, and its link fails. Recipe 2.
    local platforms="$source_dir/src/plugins/platforms/CMakeLists.txt"
    grep -q 'add_subdirectory(direct2d)' "$platforms"
    sed -i '/add_subdirectory(direct2d)/d' "$platforms"
    mkdir -p "$work/build"
    (cd "$work/build" && "$source_dir/configure" -prefix "$prefix/qt" "${options[@]}" \
        -- -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2)
    cmake --build "$work/build" --parallel "$(nproc)" >&2
    cmake --install "$work/build" >&2
    # Qt's licences, and every attribution file of the source with the licence files it names,
    # in their source folders: the build picks the notices of what the DLLs contain.
    cp -r "$source_dir/LICENSES" "$notices/LICENSES"
    (cd "$source_dir" && find src util -name qt_attribution.json) | while read -r json; do
        install -D -m 644 "$source_dir/$json" "$notices/$json"
        { grep -o '"LicenseFile": *"[^"]*"' "$source_dir/$json" || true; } |
            sed 's/.*"\([^"]*\)"$/\1/' | while read -r file; do
                named="$(realpath -m --relative-to="$source_dir" "$source_dir/$(dirname "$json")/$file")"
                [ ! -f "$source_dir/$named" ] || install -D -m 644 "$source_dir/$named" "$notices/$named"
            done
    done
    [ ! -f "$work/build/config.summary" ] || cp "$work/build/config.summary" "$prefix/config.summary"
}

"build_${entry//-/_}"
rm -rf "$work"
touch "$prefix/.complete"

# Earlier entries of the same kind, and the folders of the script's former single-entry layout.
find "$cache_root" -maxdepth 1 -mindepth 1 -type d \
    \( -name "$entry-*" -o -name 'qt-6.*' \) ! -path "$prefix" -exec rm -rf {} +
say "$entry done in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
echo "$prefix"
