# shellcheck shell=bash
# Sourced by the bench scripts, from the clone's root.

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# Installs what is missing of the commands named, from the packages named after `--`.
#   need_commands Xvfb /usr/bin/time -- xvfb time
need_commands() {
    local commands=() missing=0
    while [ "$1" != -- ]; do commands+=("$1"); shift; done
    shift
    for command in "${commands[@]}"; do command -v "$command" >/dev/null || missing=1; done
    [ "$missing" -eq 0 ] && return 0
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}

# A server of the bench's own: the machine's mariadbd on a fresh data folder under <folder>, with
# no option files and no network, root logging in over its socket. MYSQL_UNIX_PORT names the
# socket for our tools' built-in login; the client programs are given it as --socket (Debian's
# option files name the machine's socket, which wins over MYSQL_UNIX_PORT for them), and the
# `mariadb` function below does so, so that nothing reaches the machine's server, which the tests
# share. The caller's trap calls stop_private_server.
#   start_private_server "$work/server"
start_private_server() {
    private_server=$1
    mkdir -p "$private_server"
    # No --user: with one, the script also hands the machine's PAM helper folder
    # (auth_pam_tool_dir) to that user, which breaks PAM logins on the machine's server.
    mariadb-install-db --no-defaults --datadir="$private_server/data" \
        --auth-root-authentication-method=socket --skip-test-db >"$private_server/install.log" 2>&1
    mariadbd --no-defaults --user=root --datadir="$private_server/data" --skip-networking \
        --socket="$private_server/mysqld.sock" --pid-file="$private_server/mysqld.pid" \
        --log-error="$private_server/error.log" &
    private_server_pid=$!
    export MYSQL_UNIX_PORT=$private_server/mysqld.sock
    source scripts/lib/wait-for.sh
    wait_for 60 mariadb-admin --socket="$MYSQL_UNIX_PORT" ping ||
        { cat "$private_server/error.log" >&2; return 1; }
}

# The command-line client on the bench's own server once it runs (a program run through
# /usr/bin/time is given --socket="$MYSQL_UNIX_PORT" itself); before, and in the benches that use
# none, on the machine's.
mariadb() { command mariadb ${MYSQL_UNIX_PORT:+--socket="$MYSQL_UNIX_PORT"} "$@"; }

stop_private_server() {
    [ -n "${private_server_pid:-}" ] || return 0
    mariadb-admin --socket="$MYSQL_UNIX_PORT" shutdown 2>/dev/null || kill "$private_server_pid"
    wait "$private_server_pid" 2>/dev/null || true
    private_server_pid=
}

# The registry with the sample rows and a million lessees in all, in the bench's own server (the
# ZELMORA_APP_PASSWORD the caller exported).
make_million_lessees() {
    if [ -z "${MYSQL_UNIX_PORT:-}" ] || [ "$(mariadb -N -e 'SELECT @@socket')" != "$MYSQL_UNIX_PORT" ]; then
        echo "the bench's own server is not running (start_private_server)" >&2
        return 1
    fi
    build/bench/create_sequence_tool create-once >/dev/null
    mariadb -e "INSERT INTO zelmora.berlo (bNev, bIrszam, bHelyseg, bUtca, bAdoszam, bMegjegyzes)
                SELECT CONCAT('Bérlő ', seq), '6947', 'Nyárkapu', 'Fő utca 1.', '12345678-1-12',
                       IF(seq % 10 = 0, NULL, 'Őszi ''díj'' rendezve')
                FROM zelmora.seq_2_to_1000000"
}
