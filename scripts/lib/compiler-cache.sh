# shellcheck shell=bash
# Sourced by the build scripts from the clone's root, before the first `cmake --preset`: the
# compilers run through ccache, whose cache (/var/cache/zelmora-ccache, or CCACHE_DIR) every
# clone on the machine shares. A clean clone then compiles only what changed since a build of
# any clone. Paths inside the clone are hashed relative to it, so the clone's folder does not
# matter; an object from the cache names the folder of the clone that compiled it in its debug
# information. Without ccache the compilers run as they are.
if command -v ccache >/dev/null; then
    export CCACHE_DIR="${CCACHE_DIR:-/var/cache/zelmora-ccache}"
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
