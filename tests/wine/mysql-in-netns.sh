# shellcheck shell=bash
# Sourced by the Wine tests against Oracle's MySQL 9.7 (scripts/server-chroot.sh) in a network
# namespace of the test's own, where the server has 127.0.0.1:$port and the machine's MariaDB is
# out of sight; Wine runs in the same namespace (in_netns). The caller sets before sourcing:
#   netns  the namespace's name (made here, and removed by stop_mysql_in_netns)
#   port   the server's TCP port inside it
# and calls start_mysql_in_netns, and stop_mysql_in_netns from its cleanup trap. The test's own
# statements go through an account of their own (root's auth_socket, over the socket), so that no
# login of root's fills the server's cache behind the program's back.

# The server would take the caller's TMPDIR (a folder of the Windows test run) inside its chroot.
server=(env TMPDIR=/tmp bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/server-chroot.sh")
server_options=(mysql --port "$port" --netns "$netns")
in_netns=(ip netns exec "$netns")
socket=$("${server[@]}" env "${server_options[@]}" | sed -n 's/^MYSQL_UNIX_PORT=//p')
helper=zelmora_wine_helper
sql() {
    mariadb --socket="$socket" --user="$helper" --default-character-set=utf8mb4 --batch \
        --skip-column-names -e "$1"
}
registry() {  # the registry's tables and rows, and the account's grants
    mariadb-dump --socket="$socket" --user="$helper" --skip-comments --skip-dump-date --compact zelmora
    sql "SHOW GRANTS FOR 'zelmora'@'localhost'"
}

start_mysql_in_netns() {
    ip netns delete "$netns" 2>/dev/null || true
    ip netns add "$netns"
    ip -n "$netns" link set lo up
    "${server[@]}" start "${server_options[@]}"
    "${server[@]}" client "${server_options[@]}" -- -e "
        CREATE USER '$helper'@'localhost' IDENTIFIED WITH auth_socket AS 'root';
        GRANT ALL PRIVILEGES ON *.* TO '$helper'@'localhost' WITH GRANT OPTION"
}

stop_mysql_in_netns() {
    "${server[@]}" stop "${server_options[@]}" || true
    ip netns delete "$netns" 2>/dev/null || true
}

# make_reference <password> <file>: the registry that the Linux build's create sequence makes
# (ZELMORA_REFERENCE_TOOL, as root over the socket) with that password, into the file; the
# registry database is dropped again.
make_reference() {
    MYSQL_UNIX_PORT="$socket" ZELMORA_APP_PASSWORD="$1" "$ZELMORA_REFERENCE_TOOL" create-once
    registry >"$2"
    sql "DROP DATABASE zelmora"
}
