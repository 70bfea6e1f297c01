# shellcheck shell=bash
# debian_archive_uri: reads the machine's apt index targets, one per line as
#   origin|repository URI|release|component|target
# (apt-get indextargets --format '$(ORIGIN)|$(REPO_URI)|$(RELEASE)|$(COMPONENT)|$(TARGET_OF)')
# and prints the address of the first entry that serves Debian 12's main component, so a mirror
# or proxy the machine uses also serves what is fetched from other suites of the same archive.
# Prints nothing when the machine names no such archive.
debian_archive_uri() {
    awk -F'|' '$1 == "Debian" && $3 == "bookworm" && $4 == "main" && $5 == "deb" { print $2; exit }'
}
