#!/usr/bin/env bash
# Controls the local MariaDB server on its default socket.
#   ensure  start it if it is stopped (a running server is left as it is)
#   start   start it if it is stopped, and wait until it answers
#   stop    stop it and wait until it is gone (used by the tests that need a stopped server)
set -euo pipefail
source "$(dirname "$0")/lib/wait-for.sh"

alive() { mariadb-admin --silent ping >/dev/null 2>&1; }
gone() { ! alive; }

service_cmd() {
    if command -v service >/dev/null 2>&1; then
        service mariadb "$1"
    else
        /etc/init.d/mariadb "$1"
    fi
}

# The server outlives this script: it must not keep the caller's open files, such as a lock that
# a test run holds or a pipe that a test runner reads.
start_detached() {
    local fd
    for fd in $(ls /proc/$BASHPID/fd); do
        [ "$fd" -le 2 ] || [ "$fd" -eq 255 ] || eval "exec $fd>&-"
    done
    service_cmd start >/dev/null
}

start() {
    alive && return 0
    (start_detached)
    wait_for 30 alive && return 0
    echo "local-server: the MariaDB server did not come up" >&2
    return 1
}

stop() {
    alive || return 0
    service_cmd stop >/dev/null
    wait_for 30 gone && return 0
    echo "local-server: the MariaDB server did not stop" >&2
    return 1
}

case "${1:-}" in
    ensure|start) start ;;
    stop) stop ;;
    *) echo "usage: $0 ensure|start|stop" >&2; exit 2 ;;
esac
