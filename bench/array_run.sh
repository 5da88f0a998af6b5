# The array layer's comparison (vrex_array_compare), sourced by bench/run.sh
# for its --array option: array_run runs the program and writes
# bench/results/array_table.txt and array_results.csv; with --baseline,
# array_baseline_run and array_speedups the run before and the speed-ups;
# array_plot draws bench/results/array.png from the CSV.

# array_run BUILD_DIR RESULTS_DIR [--quick]
array_run() {
    local build="$1" results="$2"
    shift 2
    local wisdom="$build/vrex_array.wisdom"
    ((fresh)) && rm -f "$wisdom"
    say "running vrex_array_compare $* (progress below; the table goes to $results/array_table.txt)"
    "$build/bench/vrex_array_compare" "$@" --wisdom "$wisdom" --csv "$results/array_results.csv" \
        >"$results/array_table.txt.new"
    mv "$results/array_table.txt.new" "$results/array_table.txt"
    cat "$results/array_table.txt"
    say "wrote $results/array_table.txt and $results/array_results.csv"
}

# array_baseline_run BASE_DIR RESULTS_DIR REV [--quick]: the same program built
# on the library as of REV (run.sh's build_baseline), with its own wisdom:
# array_table-before.txt and array_results-before.csv.
array_baseline_run() {
    local base="$1" results="$2" rev="$3"
    shift 3
    local wisdom="$base/vrex_array.wisdom"
    ((fresh)) && rm -f "$wisdom"
    say "running the baseline's vrex_array_compare $*"
    "$base/build/bench/vrex_array_compare" "$@" --wisdom "$wisdom" \
        --csv "$results/array_results-before.csv" >"$results/array_table-before.txt.new"
    {
        echo "baseline: $rev ($(git -C "$root" rev-parse --short "$rev"))"
        cat "$results/array_table-before.txt.new"
    } >"$results/array_table-before.txt"
    rm -f "$results/array_table-before.txt.new"
    say "wrote $results/array_table-before.txt"
}

# array_speedups RESULTS_DIR: every case and engine of both runs side by side,
# milliseconds per call before and after and the speed-up (time before over
# time after): array_speedups.txt.
array_speedups() {
    local results="$1"
    awk -F, '
        NR == FNR { if (FNR > 1) before[$1 "," $3 "," $5] = $6; next }
        FNR == 1 {
            printf "%-46s %-10s %12s %12s %9s\n", "case", "engine", "ms before", "ms after", "speed-up"
            next
        }
        ($1 "," $3 "," $5) in before {
            b = before[$1 "," $3 "," $5]
            printf "%-46s %-10s %12.4f %12.4f %8.2fx\n", $1 " " $3, $5, b * 1e3, $6 * 1e3, b / $6
        }' "$results/array_results-before.csv" "$results/array_results.csv" \
        >"$results/array_speedups.txt"
    cat "$results/array_speedups.txt"
    say "wrote $results/array_speedups.txt"
}

# Three panels: Gflops-eq of r2c and of c2r by n, one colour per library
# (powers of two joined by lines, 1000 and 10007 as points), and the speed-up
# over one thread of every threaded case.
array_plot() {
    local results="$1" csv="$1/array_results.csv"
    if ! command -v gnuplot >/dev/null; then
        say "gnuplot not found: plot skipped (install gnuplot-nox, or run as root)"
        return 0
    fi
    local data
    data="$(mktemp -d)"
    local -a libs cases plots
    mapfile -t libs < <(awk -F, 'NR > 1 && $1 == "real1d" && !seen[$5]++ { print $5 }' "$csv")
    local kind i lib file cmd style
    for kind in r2c c2r; do
        cmd=""
        for i in "${!libs[@]}"; do
            lib="${libs[$i]}"
            for family in pow2 other; do
                file="$data/$kind-$lib-$family.dat"
                awk -F, -v k="$kind" -v l="$lib" -v f="$family" '
                    function pow2(n) { while (n % 2 == 0) n /= 2; return n == 1 }
                    NR > 1 && $1 == "real1d" && $2 == k && $5 == l &&
                        (pow2($4 + 0) ? "pow2" : "other") == f { print $4, $7 }' "$csv" |
                    sort -n >"$file"
                [[ -s "$file" ]] || continue
                if [[ $family == pow2 ]]; then
                    style="with linespoints lw 2 pt 7 ps 0.8 lc $((i + 1)) title '$lib'"
                else
                    style="with points pt 5 ps 1.2 lc $((i + 1)) notitle"
                fi
                cmd+="${cmd:+, }'$file' using 1:2 $style"
            done
        done
        cmd+=", NaN with points pt 5 lc black title 'n = 1000, 10007'"
        plots+=("$cmd")
    done
    mapfile -t cases < <(awk -F, 'NR > 1 && $1 == "threads" && !seen[$3]++ { print $3 }' "$csv")
    cmd=""
    for i in "${!cases[@]}"; do
        file="$data/threads-$i.dat"
        awk -F, -v c="${cases[$i]}" 'NR > 1 && $1 == "threads" && $3 == c {
            split($5, w, " "); print w[1], $8 }' "$csv" | sort -n >"$file"
        cmd+="${cmd:+, }'$file' using 1:2 with linespoints lw 2 pt 7 lc $((i + 1)) title '${cases[$i]}'"
    done
    cmd+=", x with lines dt 2 lc black title 'ideal'"
    plots+=("$cmd")
    gnuplot <<GNUPLOT
set terminal pngcairo noenhanced size 2000,650 font ',11'
set output '$results/array.png'
set multiplot layout 1,3 title 'vrex array layer (see array_table.txt): real transforms against peers, one thread; threads'
set grid
set key bottom right
set logscale xy
set xlabel 'n'
set ylabel 'Gflops-eq = 2.5 n log2(n) / ns'
set title '1-D r2c'
plot ${plots[0]}
set title '1-D c2r'
plot ${plots[1]}
unset logscale
set logscale x 2
set xrange [0.9:9]
set yrange [0:9]
set xlabel 'threads'
set ylabel 'speed-up over one thread'
set key top left
set title 'Threads, through the layer'
plot ${plots[2]}
unset multiplot
GNUPLOT
    rm -rf "$data"
    say "wrote $results/array.png"
}
