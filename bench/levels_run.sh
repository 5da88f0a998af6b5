# The vector levels side by side (bench/run.sh --levels): vrex_levels once per
# level this processor has (VREX_SIMD=sse2, avx2, avx512), the levels taken in
# turn and the whole round repeated (best time kept). Every level runs the
# same plans: those measured at AVX2 (at SSE2 where the processor has no
# AVX2), kept in one wisdom file, so that the columns differ by the vector
# width alone. Writes levels_table.txt and levels.csv under the results
# directory.
# shellcheck shell=bash

levels_run() {
    local build="$1" results="$2" passes="${3:-3}"
    local prog="$build/bench/vrex_levels"
    local levels=(sse2)
    grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo && levels+=(avx2)
    grep -qw avx512f /proc/cpuinfo && levels+=(avx512)
    local tmp
    tmp="$(mktemp -d)"
    local load_before load_after plan_level=sse2 wisdom="$build/vrex-levels.wisdom"
    [[ " ${levels[*]} " == *" avx2 "* ]] && plan_level=avx2
    say "planning at $plan_level (wisdom in $wisdom)"
    VREX_SIMD="$plan_level" "$prog" --wisdom "$wisdom" --rounds 1 >/dev/null
    load_before="$(uptime | sed 's/.*load average: //')"
    for ((p = 1; p <= passes; ++p)); do
        for l in "${levels[@]}"; do
            say "level $l, pass $p of $passes"
            VREX_SIMD="$l" "$prog" --wisdom "$wisdom" >"$tmp/$l-$p.csv"
        done
    done
    load_after="$(uptime | sed 's/.*load average: //')"
    # One line per case and level: the best time of the passes, its Gflops-eq,
    # the error and the hash of the estimate plan's output bits.
    for l in "${levels[@]}"; do
        cat "$tmp/$l"-*.csv | awk -F, -v l="$l" 'NR > 1 && $1 != "case" {
            if (!($1 in ns) || $2 < ns[$1]) { ns[$1] = $2; g[$1] = $3 }
            err[$1] = $4; bits[$1] = $5
            if (!($1 in order)) order[$1] = n++
        } END { for (c in ns) printf "%d,%s,%s,%s,%s,%s,%s\n", order[c], c, l, ns[c], g[c], err[c], bits[c] }'
    done | sort -t, -k1,1n -s >"$tmp/all.csv"
    {
        echo "case,level,ns,gflops,rms_error,estimate_bits"
        cut -d, -f2- "$tmp/all.csv"
    } >"$results/levels.csv"
    {
        echo "vrex at each vector level (VREX_SIMD), Gflops-eq, best of $passes passes of the levels in turn"
        echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) processors"
        echo "load average before: $load_before; after: $load_after"
        echo "single and batched: out of place, plans by measurement at $plan_level (the same plans at"
        echo "every level) but 'single 64 estimate'; N-D: out of place. 'bits': the outputs of the plan"
        echo "by estimate are bit for bit those of AVX2 (=) or not (x)."
        echo
        awk -F, -v levels="${levels[*]}" '
            BEGIN { nl = split(levels, L, " ") }
            { if (!($2 in seen)) { seen[$2] = 1; cases[++nc] = $2 }
              g[$2, $3] = $5; e[$2, $3] = $6; b[$2, $3] = $7 }
            END {
                printf "%-20s", "case"
                for (i = 1; i <= nl; ++i) printf "%10s", L[i]
                if (nl == 3) printf "%13s%6s", "avx512/avx2", "bits"
                printf "%11s\n", "rms error"
                for (c = 1; c <= nc; ++c) {
                    k = cases[c]; printf "%-20s", k
                    for (i = 1; i <= nl; ++i) printf "%10s", g[k, L[i]]
                    if (nl == 3) printf "%13.2f%6s", g[k, "avx512"] / g[k, "avx2"],
                                        (b[k, "avx512"] == b[k, "avx2"]) ? "=" : "x"
                    printf "%11s\n", e[k, L[nl]]
                }
            }' "$tmp/all.csv"
    } >"$results/levels_table.txt"
    rm -rf "$tmp"
    cat "$results/levels_table.txt"
}
