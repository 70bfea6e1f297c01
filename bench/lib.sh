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

# The registry with the sample rows and a million lessees in all, in the local server (the
# ZELMORA_APP_PASSWORD the caller exported); the caller's trap drops it again.
make_million_lessees() {
    build/bench/create_sequence_tool create-once >/dev/null
    mariadb -e "INSERT INTO zelmora.berlo (bNev, bIrszam, bHelyseg, bUtca, bAdoszam, bMegjegyzes)
                SELECT CONCAT('Bérlő ', seq), '6947', 'Nyárkapu', 'Fő utca 1.', '12345678-1-12',
                       IF(seq % 10 = 0, NULL, 'Őszi ''díj'' rendezve')
                FROM zelmora.seq_2_to_1000000"
}
