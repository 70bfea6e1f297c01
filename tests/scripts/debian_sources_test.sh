#!/usr/bin/env bash
# The Windows toolchain's source list comes from the machine's apt sources: a mirror's address is
# kept, the suites of one address share an entry, and other archives, other releases and
# components, and binary-only targets are left out. Then the list apt makes of it: apt reads the
# written list and would fetch the sources from the mirror (--print-uris; nothing is downloaded).
# The servers' chroots (scripts/server-chroot.sh) take the address that serves Debian 12's main.
set -euo pipefail
source "$(dirname "$0")/../../scripts/windows/debian-sources.sh"
source "$(dirname "$0")/../../scripts/lib/debian-archive.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

targets='Debian|http://mirror.example/debian/|bookworm|main|deb
Debian|http://mirror.example/debian/|bookworm|contrib|deb
Debian|http://mirror.example/debian/|bookworm-updates|main|deb
Debian|http://mirror.example/debian/|bookworm|main|deb
Debian|http://proxy.example:3142/debian-security/|bookworm-security|main|deb
Debian|http://proxy.example:3142/debian/|bookworm|main|deb
Debian|http://mirror.example/debian/|trixie|main|deb
Docker|https://download.example/linux/debian/|bookworm|stable|deb
Debian|http://deb-src-only.example/debian/|bookworm|main|deb-src'
expected='Types: deb-src
URIs: http://mirror.example/debian/
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://proxy.example:3142/debian/
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
written=$(debian_source_list <<<"$targets")
[ "$written" = "$expected" ] || fail "written list differs: $(diff <(echo "$expected") <(echo "$written"))"
[ -z "$(debian_source_list <<<'Ubuntu|http://archive.example/ubuntu/|jammy|main|deb')" ] \
    || fail "a list for a machine without Debian 12"

archive=$(debian_archive_uri <<<'Debian|http://proxy.example:3142/debian-security/|bookworm-security|main|deb
Debian|http://deb-src-only.example/debian/|bookworm|main|deb-src
Docker|https://download.example/linux/debian/|bookworm|main|deb
Debian|http://mirror.example/debian/|trixie|main|deb
Debian|http://mirror.example/debian/|bookworm|contrib|deb
Debian|http://proxy.example:3142/debian/|bookworm|main|deb
Debian|http://mirror.example/debian/|bookworm|main|deb')
[ "$archive" = http://proxy.example:3142/debian/ ] || fail "the chroots' archive is $archive"
[ -z "$(debian_archive_uri <<<'Ubuntu|http://archive.example/ubuntu/|jammy|main|deb')" ] \
    || fail "an archive for a machine without Debian 12"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources" "$work/lists/partial"
echo "$written" >"$work/sources/debian-src.sources"
uris=$(apt-get -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources" \
           -o "Dir::State::Lists=$work/lists" update --print-uris | cut -d"'" -f2)
for uri in http://mirror.example/debian/dists/bookworm/main/source/Sources.xz \
           http://mirror.example/debian/dists/bookworm-updates/main/source/Sources.xz \
           http://proxy.example:3142/debian/dists/bookworm/main/source/Sources.xz; do
    grep -qx "$uri" <<<"$uris" || fail "apt would not fetch $uri: $uris"
done
echo "source list: the machine's addresses, Debian 12's main only; apt reads it; the chroots' archive"
