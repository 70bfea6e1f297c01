# shellcheck shell=bash
# Sourced by the scripts and the shell tests that need an X display of their own (needs
# wait-for.sh). start_xvfb <Xvfb options...>: starts Xvfb on a display it picks itself
# (-displayfd, so no probing for a free number), exports DISPLAY and sets xvfb_pid; fails when
# the server does not answer.
start_xvfb() {
    local number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 "$@" 3>"$number_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    if ! wait_for 30 test -s "$number_file"; then
        rm -f "$number_file"
        echo "Xvfb did not start" >&2
        return 1
    fi
    DISPLAY=":$(head -n1 "$number_file")"
    export DISPLAY
    rm -f "$number_file"
    wait_for 30 xdotool getmouselocation || { echo "Xvfb on $DISPLAY does not answer" >&2; return 1; }
}
