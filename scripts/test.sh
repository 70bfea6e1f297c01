#!/usr/bin/env bash
# Builds everything and runs every test against the local MariaDB server, and the server tests
# also against MySQL 9.7 and MariaDB 11.8 from chroots (scripts/server-chroot.sh, started by
# CTest fixtures): once in an ordinary build, once built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/lib/as-root.sh"
as_root "$@"
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset default
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure

cmake --preset sanitize
cmake --build build-sanitize -j "$(nproc)"
# Static analysis does not depend on the build, the package test preloads a driver into the
# packaged program, which the sanitizer runtime refuses, and the desktop-launch test installs the
# package: they run once, above.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure --exclude-regex '^(static_analysis|debian_package|desktop_launch)$'
