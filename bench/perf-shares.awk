# Splits the samples of `perf script -F comm,pid,tid,period,ip,sym` (call chains recorded with
# --call-graph dwarf) into the parts named by the rules (a name, a tab, an awk pattern, a line
# each): a sample goes to the first rule whose pattern matches a function anywhere in its call
# chain, else to "other". Prints each part's share of the samples, and the main thread's share.
#   perf script -i perf.data --comm registry_copy_t -F comm,pid,tid,period,ip,sym |
#       awk -f bench/perf-shares.awk -v rules=bench/perf-copy.rules
BEGIN {
    while ((getline line <rules) > 0) {
        if (line ~ /^#/ || line == "") continue
        split(line, field, "\t")
        parts++; name[parts] = field[1]; pattern[parts] = field[2]
    }
    RS = ""; FS = "\n"
}
{
    split($1, head, " +"); split(head[2], ids, "/")
    found = "other"
    for (p = 1; p <= parts && found == "other"; p++)
        for (i = 2; i <= NF; i++) {
            frame = $i; sub(/^[ \t]*[0-9a-f]+ /, "", frame)
            if (frame ~ pattern[p]) { found = name[p]; break }
        }
    samples[found]++; all++
    if (ids[1] == ids[2]) main++
}
END {
    for (p = 1; p <= parts; p++) if (!(name[p] in shown)) { shown[name[p]]; order[++n] = name[p] }
    order[++n] = "other"
    for (k = 1; k <= n; k++) printf "%-48s %5.1f %%\n", order[k], 100 * samples[order[k]] / all
    printf "%-48s %5.1f %%  (%d samples)\n", "of them in the main thread", 100 * main / all, all
}
