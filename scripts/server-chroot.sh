#!/usr/bin/env bash
# server-chroot.sh: the servers users install today, beside the machine's own MariaDB, each from
# a chroot of Debian unstable (their packages need unstable's C library).
#
# `server-chroot.sh start mysql` (or `mariadb`) makes the chroot the first time (mysql: Oracle's
# MySQL, mysql-server-core and mysql-client-core; mariadb: mariadb-server-core and
# mariadb-client-core), fetched with mmdebstrap from the address of the machine's own Debian
# archive (apt-get indextargets) and kept in /var/cache/zelmora-servers/ under a key made from a
# manifest of its inputs (the list of what it installed beside it); then starts the server with
# a fresh data folder, root logging in over the socket as Debian sets it up (MySQL: auth_socket,
# MariaDB: unix_socket), on its own socket /run/zelmora-servers/KIND-PORT/mysqld.sock and TCP
# 127.0.0.1:PORT (3317 for mysql, 3318 for mariadb; never the machine's 3306 or /run/mysqld),
# and returns once root's query is answered. `--port N` picks another port; `--netns NAME`
# runs the server inside the network namespace NAME (`ip netns add NAME` and
# `ip -n NAME link set lo up` first), where 3306 is free, e.g. for a Windows program under Wine
# started in the same namespace; the socket stays reachable from outside. Give the same
# options to every command for that server. `env KIND` prints MYSQL_UNIX_PORT and
# MYSQL_TCP_PORT for clients (the client library reads them; `mariadb --socket=...` from the
# machine logs root in too); `client KIND [-- ARGS]` runs the chroot's own client as root over
# the socket; `pause KIND` stops the server keeping its data and `resume KIND` starts it again on
# them; `stop KIND` stops it and removes its folder; `chroot KIND` makes the chroot if needed and
# prints its folder. A cold chroot takes 0.5-1 min (mysql 0.44 GB, mariadb 0.14 GB), a start
# with the chroot cached 2-9 s. Needs root and mmdebstrap (scripts/setup.sh installs it). One
# server per kind and port at a time.
# `mysql-gtid` is MySQL from the same chroot, on port 3319, with global transaction ids on and
# their consistency enforced (gtid_mode=ON, enforce_gtid_consistency=ON), as on a replica or a
# source of one.
#   ZELMORA_SERVER_CACHE  chroot cache (default /var/cache/zelmora-servers)
#   ZELMORA_SERVER_RUN    servers' folders (default /run/zelmora-servers)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib/wait-for.sh"
source "$here/lib/debian-archive.sh"
cache_root="${ZELMORA_SERVER_CACHE:-/var/cache/zelmora-servers}"
run_root="${ZELMORA_SERVER_RUN:-/run/zelmora-servers}"

# Bump by hand when the chroot's making below changes in a way the manifest does not show.
recipe=1

usage() {
    echo "usage: server-chroot.sh start|stop|pause|resume|env|client|chroot mysql|mysql-gtid|mariadb" \
         "[--port N] [--netns NAME] [-- client arguments]" >&2
    exit 2
}
say() { echo "server-chroot: $*" >&2; }
fail() { say "$*"; exit 1; }

[ $# -ge 2 ] || usage
arguments=("$@")
command=$1 kind=$2
shift 2
# family: the chroot and how its server is made; server_options: what this kind adds.
server_options=()
case "$kind" in
    mysql)   family=mysql port=3317 ;;
    mysql-gtid)
             family=mysql port=3319 server_options=(--gtid-mode=ON --enforce-gtid-consistency=ON) ;;
    mariadb) family=mariadb port=3318 ;;
    *) usage ;;
esac
case "$family" in
    mysql)   packages=(mysql-server-core mysql-client-core)
             server=/usr/sbin/mysqld client=/usr/bin/mysql ;;
    mariadb) packages=(mariadb-server-core mariadb-client-core)
             server=/usr/sbin/mariadbd client=/usr/bin/mariadb ;;
esac
netns=
client_arguments=()
while [ $# -gt 0 ]; do
    case "$1" in
        --port) port=${2:?}; shift 2 ;;
        --netns) netns=${2:?}; shift 2 ;;
        --) shift; client_arguments=("$@"); break ;;
        *) usage ;;
    esac
done

# The server's own folder, also inside the chroot (at /run/zelmora): data, socket, pid, logs.
instance="$run_root/$kind-$port${netns:+-$netns}"
socket_inside=/run/zelmora/mysqld.sock

if [ "$command" = env ]; then
    echo "MYSQL_UNIX_PORT=$instance/mysqld.sock"
    echo "MYSQL_TCP_PORT=$port"
    exit 0
fi

source "$here/lib/as-root.sh"
as_root "${arguments[@]}"

manifest() {
    echo "kind $family"
    echo "recipe $recipe"
    echo "suite unstable"
    echo "variant essential"
    echo "architecture $(dpkg --print-architecture)"
    echo "packages ${packages[*]}"
    echo "mmdebstrap $(dpkg-query -W -f='${Version}' mmdebstrap 2>/dev/null)"
}

# without_other_descriptors <command...>: runs the command with only the standard three file
# descriptors open. mmdebstrap gives apt the next free one in a "cat >&N" for sh, and dash
# reads no N above 9, so descriptors a caller left open (a test runner's, our lock) break it.
without_other_descriptors() {
    (
        for fd in /proc/$BASHPID/fd/*; do
            fd=${fd##*/}
            [ "$fd" -le 2 ] || eval "exec $fd>&-"
        done
        exec "$@"
    )
}

# The chroot's cache entry and its root folder, made or not.
entry="$cache_root/$family-$(manifest | sha256sum | cut -c1-12)"
root="$entry/root"

# Makes the chroot unless it is cached.
ensure_chroot() {
    command -v mmdebstrap >/dev/null || fail "mmdebstrap is missing (bash scripts/setup.sh)"
    local started archive
    mkdir -p "$cache_root"
    exec 8>"$cache_root/.lock"
    flock 8
    if [ ! -f "$entry/.complete" ]; then
        say "making the $family chroot in $entry"
        started=$SECONDS
        archive=$(from_machine_targets debian_archive_uri)
        [ -n "$archive" ] || fail "the machine's apt sources name no Debian archive"
        rm -rf "$entry"
        mkdir -p "$entry"
        manifest >"$entry/manifest.txt"
        # A private source list; unstable's Release file may be past its validity date in a
        # snapshot the machine's mirror serves. Manuals, documentation and translations are left
        # out, the copyright files kept.
        without_other_descriptors mmdebstrap --mode=root --variant=essential --include="$(IFS=,; echo "${packages[*]}")" \
            --aptopt='Acquire::Check-Valid-Until "false"' \
            --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/locale/*' \
            --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/*/copyright' \
            unstable "$root" \
            "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive unstable main" >&2
        # The server's folder is mounted here (mmdebstrap empties /run at its end).
        mkdir -p "$root/run/zelmora"
        chroot "$root" dpkg-query -W >"$entry/installed.txt"
        touch "$entry/.complete"
        # Earlier chroots of the same kind.
        find "$cache_root" -maxdepth 1 -mindepth 1 -type d -name "$family-*" ! -path "$entry" \
            -exec rm -rf {} +
        say "$family chroot made in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
    fi
    flock -u 8
}

# in_chroot <command...>: runs the command in the chroot with the server's folder at
# /run/zelmora (a bind mount in a mount namespace of its own, gone with the process), in the
# network namespace when one is named; the caller's TMPDIR need not exist in there.
in_chroot() {
    local enter=()
    [ -z "$netns" ] || enter=(ip netns exec "$netns")
    "${enter[@]}" unshare --mount --propagation private \
        sh -c 'mount --bind "$1" "$2/run/zelmora" && root=$2 && shift 2 && TMPDIR=/tmp exec chroot "$root" "$@"' \
        sh "$instance" "$root" "$@"
}

root_query() { in_chroot "$client" --no-defaults --socket="$socket_inside" --user=root "$@"; }

server_pid() {
    local pid
    pid=$(cat "$instance/mysqld.pid" 2>/dev/null) || return 1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null \
        && [ "$(readlink "/proc/$pid/exe")" = "$root$server" ]
}

# Starts the server on the data folder there is and waits until root's query is answered.
run_server() {
    local options=(--no-defaults --user=root --datadir=/run/zelmora/data
                   --socket="$socket_inside" --pid-file=/run/zelmora/mysqld.pid
                   --port="$port" --bind-address=127.0.0.1 --log-error=/run/zelmora/error.log
                   "${server_options[@]}")
    # MySQL's X protocol would take port 33060 of every instance; its import folder is missing.
    [ "$family" = mariadb ] || options+=(--mysqlx=OFF --secure-file-priv=NULL)
    # Its own session, its output to a file, and no other descriptor of ours: the server
    # outlives this script and the test runner that called it, which waits for its output to
    # close, and must not keep a lock or pipe of the caller's (flock's, CTest's) open.
    setsid bash -c "for fd in /proc/\$\$/fd/*; do n=\${fd##*/}; [ \"\$n\" -le 2 ] || eval \"exec \$n>&-\"; done
                    $(declare -f in_chroot); $(declare -p netns instance root); in_chroot \"\$@\"" \
        bash "$server" "${options[@]}" </dev/null >>"$instance/server.log" 2>&1 &
    local launched=$!
    answers_or_gone() { root_query -e 'SELECT 1' || ! kill -0 "$launched"; }
    wait_for 120 answers_or_gone || true
    if ! root_query -e 'SELECT 1' >/dev/null 2>&1; then
        tail -n 20 "$instance/error.log" "$instance/server.log" >&2 || true
        fail "the $kind server in $instance did not come up"
    fi
}

halt_server() {
    local pid
    server_pid || return 0
    pid=$(cat "$instance/mysqld.pid")
    kill -TERM "$pid"
    gone() { ! kill -0 "$pid" 2>/dev/null; }
    wait_for 120 gone || fail "the $kind server (pid $pid) did not stop"
}

# A fresh data folder, root over the socket as Debian's packages leave it.
initialize() {
    rm -rf "$instance/data"
    case "$family" in
        mysql)
            printf '%s\n' "INSTALL PLUGIN auth_socket SONAME 'auth_socket.so';" \
                "ALTER USER 'root'@'localhost' IDENTIFIED WITH auth_socket;" >"$instance/init.sql"
            in_chroot "$server" --no-defaults --user=root --datadir=/run/zelmora/data \
                --initialize-insecure --init-file=/run/zelmora/init.sql \
                --log-error=/run/zelmora/initialize.log >&2 \
                || { cat "$instance/initialize.log" >&2; fail "mysqld --initialize-insecure failed"; }
            ;;
        mariadb)
            # As Debian's package runs it, but as root: no host name accounts, no test database.
            in_chroot /usr/bin/mariadb-install-db --no-defaults --rpm --cross-bootstrap \
                --user=root --disable-log-bin --skip-test-db \
                --datadir=/run/zelmora/data >"$instance/initialize.log" 2>&1 \
                || { cat "$instance/initialize.log" >&2; fail "mariadb-install-db failed"; }
            ;;
    esac
}

# Stopping needs no chroot: a server runs only from one that was made.
case "$command" in
    stop|pause) ;;
    chroot) ensure_chroot; echo "$root"; exit 0 ;;
    *) ensure_chroot ;;
esac

mkdir -p "$run_root"
exec 9>"$run_root/$(basename "$instance").lock"
flock 9
case "$command" in
    start)
        halt_server
        rm -rf "$instance"
        mkdir -p "$instance"
        initialize
        run_server
        say "$kind $(root_query --batch --skip-column-names -e 'SELECT VERSION()') on" \
            "$instance/mysqld.sock and 127.0.0.1:$port${netns:+ in network namespace $netns}"
        ;;
    stop)
        halt_server
        rm -rf "$instance"
        ;;
    pause) halt_server ;;
    resume)
        [ -d "$instance/data" ] || fail "no $kind server to resume in $instance (start it)"
        server_pid || run_server
        ;;
    client) root_query "${client_arguments[@]}" ;;
    *) usage ;;
esac
