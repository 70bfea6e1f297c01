# shellcheck shell=bash
# Sourced first thing by the scripts that need root. as_root "$@": when not root, runs the
# calling script again through sudo with the same arguments, keeping the environment variables
# named in AS_ROOT_KEEP (a comma-separated list).
as_root_script="$(readlink -f "$0")"
as_root() {
    [ "$(id -u)" -ne 0 ] || return 0
    exec sudo ${AS_ROOT_KEEP:+"--preserve-env=$AS_ROOT_KEEP"} bash "$as_root_script" "$@"
}
