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

# from_machine_targets <filter>: the filter's output for the machine's apt index targets; when it
# gives nothing, the lists may not be fetched yet: apt-get update, then once more.
from_machine_targets() {
    local format='$(ORIGIN)|$(REPO_URI)|$(RELEASE)|$(COMPONENT)|$(TARGET_OF)' found
    found=$(apt-get indextargets --format "$format" | "$1")
    if [ -z "$found" ]; then
        apt-get update -qq >&2
        found=$(apt-get indextargets --format "$format" | "$1")
    fi
    printf '%s' "$found"
}
