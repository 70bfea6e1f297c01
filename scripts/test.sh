#!/usr/bin/env bash
# Builds everything and runs every test against the local MariaDB server, and the server tests
# also against MySQL 9.7 and MariaDB 11.8 from chroots (scripts/server-chroot.sh, started by
# CTest fixtures): once in an ordinary build, once built with AddressSanitizer and
# UndefinedBehaviorSanitizer (there a chroot server only where our code differs on it).
set -euo pipefail
source "$(dirname "$0")/lib/as-root.sh"
as_root "$@"
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/lib/compiler-cache.sh

# The tests mostly wait on servers: several run at once, each holding a RESOURCE_LOCK for what it
# shares (a server, root's copy folder, the installed package; tests/CMakeLists.txt).
parallel=$(( $(nproc) * 2 ))

cmake --preset default
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure --parallel "$parallel"

cmake --preset sanitize
cmake --build build-sanitize -j "$(nproc)"
# Static analysis does not depend on the build, the package test preloads a driver into the
# packaged program, which the sanitizer runtime refuses, and the desktop-launch test installs the
# package: they run once, above. The sanitize preset runs a server test against a chroot server
# only where our code takes a path of its own there (ZELMORA_CHROOT_ONLY_FOR_OWN_PATHS).
# tests/lsan-suppressions.txt names the system libraries whose leaks at exit are not ours.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$PWD/tests/lsan-suppressions.txt" \
    ctest --test-dir build-sanitize --output-on-failure --parallel "$parallel" \
          --exclude-regex '^(static_analysis|debian_package|desktop_launch)$'
