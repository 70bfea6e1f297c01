# shellcheck shell=bash
# Sourced by the scripts and the shell tests. wait_for <seconds> <command...>: runs the command
# until it succeeds; fails when it has not within the time.
wait_for() {
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}
