"""vrex.fft against numpy.fft and scipy.fft, in one run, at 1 and 8 workers.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/bench.py [--quick] [--out DIR]
        [--rows double|float32|all] [--workers 1,8]

Double rows (complex128 and float64 input): every case first checks that the
three libraries agree (rms relative difference below 1e-12) and then times
each library on the same input: the best of several rounds, each round long
enough (>= 0.2 s, >= 3 calls) to be measured well. numpy.fft has no threads;
its figure stands in both columns. vrex plans by estimate (the default) and
the first, planning call is not timed; nor is scipy's.

Float32 rows (float32 and complex64 input): scipy.fft computes them in single
precision with its own backend and with vrex.scipy_backend (vrex's single-
precision layer), at the same workers, each the best of seven rounds run in
turn with the other calls of the row (a shared machine's load then weighs on
all alike); the table also gives vrex on the float64 and complex128 copies
of the inputs, and the rms
relative error of both single-precision results against the double
transform (vrex's must be within twice scipy's). numpy.fft is left out of
these rows: numpy 1.x computes float32 input in double.

Writes results.csv, table.md and speedup.png (gnuplot, when installed) for
the double rows, float32_results.csv and float32_table.md for the float32
rows, to --out (default: this directory); --plot draws the plot again from
results.csv.
"""

import argparse
import csv
import os
import pathlib
import shutil
import subprocess
import sys
import time

import numpy as np
import scipy.fft

import vrex
import vrex.fft

WORKERS = (1, 8)


def cases(quick):
    rng = np.random.default_rng(7)

    def c(*shape):
        return rng.standard_normal(shape) + 1j * rng.standard_normal(shape)

    def r(*shape):
        return rng.standard_normal(shape)

    big = 512 if quick else 4096
    cube = 64 if quick else 256
    yield "fft n=64", "fft", c(64), {}, "overhead"
    yield "fft n=1000", "fft", c(1000), {}, "speed"
    yield "fft n=4096", "fft", c(4096), {}, "speed"
    yield "fft n=2^20", "fft", c(1 << 20), {}, "speed"
    yield "rfft n=2^20", "rfft", r(1 << 20), {}, "speed"
    yield "fft (1000,1024) axis=-1", "fft", c(1000, 1024), {}, "speed"
    yield f"fft2 {big}x{big}", "fft2", c(big, big), {}, "speed"
    yield f"rfftn {cube}^3", "rfftn", r(cube, cube, cube), {}, "speed"
    t = c(64, 128, 256) if not quick else c(16, 32, 64)
    yield f"fftn transposed {t.shape[::-1]}", "fftn", t.T, {}, "speed"


def float32_cases():
    rng = np.random.default_rng(7)
    yield "rfft n=65536 float32", "rfft", rng.standard_normal(1 << 16).astype(np.float32)
    x = rng.standard_normal((64, 4096)) + 1j * rng.standard_normal((64, 4096))
    yield "fft (64,4096) complex64", "fft", x.astype(np.complex64)
    yield "rfft2 1024x1024 float32", "rfft2", rng.standard_normal((1024, 1024)).astype(np.float32)


def best_time(f, min_round=0.2, rounds=5):
    f()
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            f()
        elapsed = time.perf_counter() - start
        if elapsed >= min_round or calls >= 1 << 20:
            break
        calls = max(calls * 2, int(calls * min_round / max(elapsed, 1e-9) * 1.2))
    best = elapsed / calls
    for _ in range(rounds - 1):
        start = time.perf_counter()
        for _ in range(max(calls, 3)):
            f()
        best = min(best, (time.perf_counter() - start) / max(calls, 3))
    return best


def best_times_alternating(fs, min_round=0.2, rounds=7):
    """The best time per call of each function in `fs`, their rounds run in
    turn (one round of each, then the next), so that a change of the
    machine's load weighs on all of them alike."""
    calls = []
    for f in fs:
        f()
        n = 1
        while True:
            start = time.perf_counter()
            for _ in range(n):
                f()
            elapsed = time.perf_counter() - start
            if elapsed >= min_round or n >= 1 << 20:
                break
            n = max(n * 2, int(n * min_round / max(elapsed, 1e-9) * 1.2))
        calls.append(max(n, 3))
    best = [float("inf")] * len(fs)
    for _ in range(rounds):
        for i, f in enumerate(fs):
            start = time.perf_counter()
            for _ in range(calls[i]):
                f()
            best[i] = min(best[i], (time.perf_counter() - start) / calls[i])
    return best


def rms_rel(a, b):
    return float(np.sqrt(np.mean(np.abs(a - b) ** 2) / np.mean(np.abs(b) ** 2)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="smaller 2-D and 3-D cases")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path(__file__).parent)
    parser.add_argument("--plot", action="store_true",
                        help="only draw speedup.png again from the results.csv in --out")
    parser.add_argument("--rows", choices=("double", "float32", "all"), default="all",
                        help="which rows to run (default: all)")
    parser.add_argument("--workers", default="1,8",
                        help="the two worker counts to compare at (default: 1,8)")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    if args.plot:
        plot_from_csv(args.out)
        return
    global WORKERS
    WORKERS = tuple(int(w) for w in args.workers.split(","))
    if len(WORKERS) != 2:
        sys.exit("--workers takes two counts, such as 1,8")
    if args.rows in ("double", "all"):
        run_double(args)
    if args.rows in ("float32", "all"):
        run_float32(args)


def fmt(t):
    return f"{t * 1e6:.2f} µs" if t < 1e-3 else f"{t * 1e3:.2f} ms"


def footer(quick):
    return (f"Speed-ups are time ratios (>1: vrex faster). {os.cpu_count()} CPUs "
            f"({len(os.sched_getaffinity(0))} usable by this run), numpy {np.__version__}, "
            f"scipy {scipy.__version__}, {'quick cases' if quick else 'full cases'}.")


def run_float32(args):
    """The float32 rows: scipy.fft in single precision, with its own backend
    and with vrex's."""
    a, b = WORKERS
    rows = []
    for label, name, x in float32_cases():
        f = getattr(scipy.fft, name)
        wide = x.astype(np.complex128 if x.dtype.kind == "c" else np.float64)
        ref = f(wide)
        theirs = f(x)
        with scipy.fft.set_backend(vrex.scipy_backend, only=True):
            ours = f(x)
        if ours.dtype != theirs.dtype:
            sys.exit(f"{label}: vrex returns {ours.dtype}, scipy {theirs.dtype}")
        row = {"case": label, "err_vrex": rms_rel(ours, ref), "err_scipy": rms_rel(theirs, ref)}

        def served(data, w):
            with scipy.fft.set_backend(vrex.scipy_backend, only=True):
                return f(data, workers=w)

        for w in WORKERS:
            times = best_times_alternating([lambda: f(x, workers=w), lambda: served(x, w),
                                            lambda: served(wide, w)])
            row[f"scipy_w{w}"], row[f"vrex_w{w}"], row[f"vrex64_w{w}"] = times
        rows.append(row)
        print(f"{label:32s} " + "  ".join(
            f"w{w}: scipy {row[f'scipy_w{w}'] * 1e6:10.2f} vrex {row[f'vrex_w{w}'] * 1e6:10.2f}"
            f" vrex64 {row[f'vrex64_w{w}'] * 1e6:10.2f}" for w in WORKERS)
            + f"  rms error vrex {row['err_vrex']:.2e} scipy {row['err_scipy']:.2e}", flush=True)

    columns = [f"{lib}_w{w}" for w in WORKERS for lib in ("scipy", "vrex", "vrex64")]
    with open(args.out / "float32_results.csv", "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["case"] + [c + "_s" for c in columns] + ["rms_err_vrex", "rms_err_scipy"])
        for row in rows:
            out.writerow([row["case"]] + [f"{row[c]:.6g}" for c in columns]
                         + [f"{row['err_vrex']:.3g}", f"{row['err_scipy']:.3g}"])
    lines = [f"| case | scipy w{a} | vrex w{a} | vrex float64 w{a} | scipy w{b} | vrex w{b} | "
             f"vrex float64 w{b} | vrex vs scipy w{a} / w{b} | vrex float32 vs float64 "
             f"w{a} / w{b} | rms error vrex / scipy | target |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for row in rows:
        ratio = [row[f"scipy_w{w}"] / row[f"vrex_w{w}"] for w in WORKERS]
        gain = [row[f"vrex64_w{w}"] / row[f"vrex_w{w}"] for w in WORKERS]
        met = min(ratio) >= 1.5 and row["err_vrex"] <= 2 * row["err_scipy"]
        lines.append(f"| {row['case']} | " + " | ".join(fmt(row[c]) for c in columns)
                     + f" | {ratio[0]:.2f}× / {ratio[1]:.2f}× | {gain[0]:.2f}× / {gain[1]:.2f}× "
                     f"| {row['err_vrex']:.2e} / {row['err_scipy']:.2e} "
                     f"| ≥ 1.5× scipy at each workers, error ≤ 2× scipy's: "
                     f"{'met' if met else 'missed'} |")
    lines.append("")
    lines.append(footer(False) + " scipy.fft's float32 calls, each with its own backend and "
                 "with vrex.scipy_backend; vrex float64: the same call on the float64 "
                 "(complex128) copy of the input.")
    (args.out / "float32_table.md").write_text("\n".join(lines) + "\n")
    print("\n".join(lines))


def run_double(args):
    a, b = WORKERS
    rows = []
    for label, name, x, kwargs, kind in cases(args.quick):
        ref = getattr(np.fft, name)(x, **kwargs)
        for lib in (vrex.fft, scipy.fft):
            err = rms_rel(getattr(lib, name)(x, **kwargs), ref)
            if not err < 1e-12:
                sys.exit(f"{label}: {lib.__name__} differs from numpy.fft by {err:g}")
        t_numpy = best_time(lambda: getattr(np.fft, name)(x, **kwargs))
        row = {"case": label, "kind": kind, "numpy": t_numpy}
        for w in WORKERS:
            row[f"scipy_w{w}"] = best_time(lambda: getattr(scipy.fft, name)(x, workers=w, **kwargs))
            row[f"vrex_w{w}"] = best_time(lambda: getattr(vrex.fft, name)(x, workers=w, **kwargs))
        rows.append(row)
        print(f"{label:32s} numpy {t_numpy * 1e6:11.2f} us  " + "  ".join(
            f"w{w}: scipy {row[f'scipy_w{w}'] * 1e6:11.2f} vrex {row[f'vrex_w{w}'] * 1e6:11.2f}"
            for w in WORKERS), flush=True)

    with open(args.out / "results.csv", "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["case", "numpy_s"] + [f"{lib}_w{w}_s" for w in WORKERS
                                            for lib in ("scipy", "vrex")])
        for row in rows:
            out.writerow([row["case"], f"{row['numpy']:.6g}"] + [
                f"{row[f'{lib}_w{w}']:.6g}" for w in WORKERS for lib in ("scipy", "vrex")])

    lines = [f"| case | numpy | scipy w{a} | vrex w{a} | scipy w{b} | vrex w{b} | "
             f"vrex w{a} vs numpy / scipy | vrex w{b} vs numpy / scipy | target |",
             "|---|---|---|---|---|---|---|---|---|"]
    gp = []
    for row in rows:
        n = row["numpy"]
        s1, v1, s8, v8 = (row[f"scipy_w{a}"], row[f"vrex_w{a}"], row[f"scipy_w{b}"],
                          row[f"vrex_w{b}"])
        if row["kind"] == "overhead":
            met = v1 <= 1.2 * n
            target = f"vrex w{a} ≤ 1.2× numpy time: {v1 / n:.2f}× — {'met' if met else 'missed'}"
        else:
            met = all(x >= 1.5 for x in (n / v1, s1 / v1, n / v8, s8 / v8))
            target = f"≥ 1.5× both at each workers: {'met' if met else 'missed'}"
        lines.append(f"| {row['case']} | {fmt(n)} | {fmt(s1)} | {fmt(v1)} | {fmt(s8)} | {fmt(v8)} "
                     f"| {n / v1:.2f}× / {s1 / v1:.2f}× | {n / v8:.2f}× / {s8 / v8:.2f}× "
                     f"| {target} |")
        gp.append((row["case"], n / v1, s1 / v1, n / v8, s8 / v8))
    lines.append("")
    lines.append(footer(args.quick))
    (args.out / "table.md").write_text("\n".join(lines) + "\n")
    print("\n".join(lines))

    plot(gp, args.out)


def plot(gp, out):
    """speedup.png from (case, ratio vs numpy w1, vs scipy w1, vs numpy w8, vs scipy w8)."""
    if shutil.which("gnuplot"):
        data = out / "speedup.dat"
        with open(data, "w") as f:
            for case, *ratios in gp:
                f.write('"' + case.replace("_", " ") + '" ' + " ".join(f"{x:.4f}" for x in ratios)
                        + "\n")
        script = f"""
set terminal pngcairo size 1200,600 noenhanced
set output '{out / "speedup.png"}'
set title 'vrex.fft speed-up (time of peer / time of vrex)'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set logscale y 2
set yrange [0.1:*]
set ytics (0.125, 0.25, 0.5, 1, 1.5, 2, 4, 8, 16, 32)
set grid ytics
set xtics rotate by -30 scale 0
set key outside right top
plot '{data}' using 2:xtic(1) title 'vs numpy, w1', '' using 3 title 'vs scipy, w1', \\
     '' using 4 title 'vs numpy, w8', '' using 5 title 'vs scipy, w8', 1.5 with lines lw 2 dt 2 lc rgb 'black' title '1.5x'
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
        data.unlink()



def plot_from_csv(out):
    with open(out / "results.csv") as f:
        rows = list(csv.DictReader(f))
    gp = []
    for r in rows:
        n, s1, v1, s8, v8 = (float(r[k]) for k in ("numpy_s", "scipy_w1_s", "vrex_w1_s",
                                                   "scipy_w8_s", "vrex_w8_s"))
        gp.append((r["case"], n / v1, s1 / v1, n / v8, s8 / v8))
    plot(gp, out)


if __name__ == "__main__":
    main()
