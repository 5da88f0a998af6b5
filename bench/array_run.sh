# The array layer's comparison (vrex_array_compare), sourced by bench/run.sh
# for its --array option: array_run runs the program and writes
# bench/results/array_table.txt and array_results.csv; array_plot draws
# bench/results/array.png from the CSV.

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
