#!/usr/bin/env bash
# debian_source_list: reads the machine's apt index targets, one per line as
#   origin|repository URI|release|component|target
# (apt-get indextargets --format '$(ORIGIN)|$(REPO_URI)|$(RELEASE)|$(COMPONENT)|$(TARGET_OF)')
# and writes a deb822 source list with deb-src entries for Debian 12's main component at the same
# addresses, so a mirror or proxy the machine uses also serves the source packages. Writes
# nothing when the machine names no such archive.
debian_source_list() {
    awk -F'|' '
        $1 == "Debian" && ($3 == "bookworm" || $3 == "bookworm-updates") && $4 == "main" && $5 == "deb" {
            if (!(($2, $3) in seen)) {
                seen[$2, $3] = 1
                if (!($2 in suites)) order[++n] = $2
                suites[$2] = suites[$2] " " $3
            }
        }
        END {
            for (i = 1; i <= n; i++) {
                uri = order[i]
                if (i > 1) print ""
                print "Types: deb-src"
                print "URIs: " uri
                print "Suites:" suites[uri]
                print "Components: main"
                print "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
            }
        }'
}
