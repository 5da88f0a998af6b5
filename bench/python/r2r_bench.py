"""The real-to-real transforms against scipy.fft, in one run, at 1 and 8 workers.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/r2r_bench.py [--quick] [--out DIR]

For each case (DCT-I ... DST-IV of n = 1024, 4096, 65536 and of 1024x1024
along both axes; DCT-I also of 2^k + 1 and DST-I of 2^k - 1 points, whose
extensions are powers of two) it times scipy.fft and vrex.fft on the same input, and the
array layer itself (vrex_array_r2r called through ctypes, so each time holds
one ctypes call; for one-dimensional cases also vrex_array_r2c of the same n
through the same path). Times are the best of several rounds, each at least
0.1 s long; the first, planning call is not timed.

Accuracy: the rms relative error of vrex's and scipy's results against the
defining sums in long double at a spread of output indices (64 per axis).

Writes r2r_results.csv and r2r_table.md to --out (default: this directory).
"""

import argparse
import csv
import ctypes
import os
import pathlib
import time

import numpy as np
import scipy.fft

import vrex.fft

WORKERS = (1, 8)
KINDS = {("dct", 1): 1, ("dct", 2): 2, ("dct", 3): 3, ("dct", 4): 4,
         ("dst", 1): 5, ("dst", 2): 6, ("dst", 3): 7, ("dst", 4): 8}
# The targets: DCT-II, DCT-III and DST-II at least 2x scipy, the
# other kinds at least 1.5x.
TARGET = {1: 1.5, 2: 2.0, 3: 2.0, 4: 1.5, 5: 1.5, 6: 2.0, 7: 1.5, 8: 1.5}

_PI = np.longdouble("3.141592653589793238462643383279502884")


def basis(kind, n, ks):
    """Rows ks of the kind's matrix for n points, in long double: the sums
    of vrex_array.h (scipy.fft's definitions for norm="backward")."""
    k = np.asarray(ks, dtype=np.int64)[:, None]
    j = np.arange(n, dtype=np.int64)[None, :]
    w = np.full(n, 2, dtype=np.longdouble)
    if kind == 1:
        p, q, trig = k * j, n - 1, np.cos
        w[0] = w[-1] = 1
    elif kind == 2:
        p, q, trig = k * (2 * j + 1), 2 * n, np.cos
    elif kind == 3:
        p, q, trig = (2 * k + 1) * j, 2 * n, np.cos
        w[0] = 1
    elif kind == 4:
        p, q, trig = (2 * k + 1) * (2 * j + 1), 4 * n, np.cos
    elif kind == 5:
        p, q, trig = (k + 1) * (j + 1), n + 1, np.sin
    elif kind == 6:
        p, q, trig = (k + 1) * (2 * j + 1), 2 * n, np.sin
    elif kind == 7:
        p, q, trig = (2 * k + 1) * (j + 1), 2 * n, np.sin
        w[-1] = 1
    else:
        p, q, trig = (2 * k + 1) * (2 * j + 1), 4 * n, np.sin
    angle = _PI * (p % (2 * q)).astype(np.longdouble) / np.longdouble(q)
    return trig(angle) * w[None, :]


def spread(n, count=64):
    return sorted(set(int(round(i * (n - 1) / (count - 1))) for i in range(count)))


def reference(kind, x):
    """The reference at the spread of indices along each axis, and those indices."""
    xl = x.astype(np.longdouble)
    if x.ndim == 1:
        ks = spread(x.shape[0])
        return basis(kind, x.shape[0], ks) @ xl, (ks,)
    k0, k1 = spread(x.shape[0]), spread(x.shape[1])
    inner = xl @ basis(kind, x.shape[1], k1).T
    return basis(kind, x.shape[0], k0) @ inner, (k0, k1)


def rms_rel(got, want):
    got = got.astype(np.longdouble)
    return float(np.sqrt(np.mean((got - want) ** 2) / np.mean(want ** 2)))


def best_time(f, min_round=0.1, rounds=4):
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


class Layer:
    """vrex_array_r2r and vrex_array_r2c through ctypes (the library the
    Python module has loaded)."""

    def __init__(self):
        lib = ctypes.CDLL("libvrex_array.so.2")
        p = ctypes.c_void_p
        self.r2r = lib.vrex_array_r2r
        self.r2r.argtypes = [ctypes.c_int, p, p, p, p, p, ctypes.c_int, p, p, ctypes.c_double,
                             ctypes.c_int, ctypes.c_int]
        self.r2c = lib.vrex_array_r2c
        self.r2c.argtypes = [ctypes.c_int, p, p, p, p, p, ctypes.c_int, p, ctypes.c_double,
                             ctypes.c_int, ctypes.c_int]

    def r2r_call(self, x, out, kind, threads):
        rank = x.ndim
        shape = (ctypes.c_ssize_t * rank)(*x.shape)
        axes = (ctypes.c_int * rank)(*range(rank))
        kinds = (ctypes.c_int * rank)(*([kind] * rank))
        args = (rank, shape, x.ctypes.data, None, out.ctypes.data, None, rank, axes, kinds, 1.0, 0,
                threads)
        return lambda: self.r2r(*args)

    def r2c_call(self, x, out, threads):
        rank = x.ndim
        shape = (ctypes.c_ssize_t * rank)(*x.shape)
        axes = (ctypes.c_int * rank)(*range(rank))
        args = (rank, shape, x.ctypes.data, None, out.ctypes.data, None, rank, axes, 1.0, 0,
                threads)
        return lambda: self.r2c(*args)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="one-dimensional cases only")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path(__file__).parent)
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    layer = Layer()
    rng = np.random.default_rng(7)
    shapes = [(1024,), (4096,), (65536,)] + ([] if args.quick else [(1024, 1024)])
    # DCT-I and DST-I of n are transforms of 2(n-1) and 2(n+1) points: their
    # lengths of powers of two are n = 2^k + 1 and 2^k - 1.
    natural = {1: [(1025,), (4097,), (65537,)], 5: [(1023,), (4095,), (65535,)]}
    rows = []
    for (family, t), kind in KINDS.items():
        for shape in shapes + natural.get(kind, []):
            x = rng.standard_normal(shape)
            name = family if len(shape) == 1 else family + "n"
            label = f"{family.upper()}-{'I' * t if t < 4 else 'IV'} {'x'.join(map(str, shape))}"
            want, at = reference(kind, x)
            ours = getattr(vrex.fft, name)(x, type=t)
            theirs = getattr(scipy.fft, name)(x, type=t)
            row = {"case": label, "kind": kind,
                   "err_vrex": rms_rel(ours[np.ix_(*at)], want),
                   "err_scipy": rms_rel(theirs[np.ix_(*at)], want)}
            out = np.empty_like(x)
            for w in WORKERS:
                row[f"scipy_w{w}"] = best_time(
                    lambda: getattr(scipy.fft, name)(x, type=t, workers=w))
                row[f"vrex_w{w}"] = best_time(lambda: getattr(vrex.fft, name)(x, type=t, workers=w))
                row[f"layer_w{w}"] = best_time(layer.r2r_call(x, out, kind, w))
            if len(shape) == 1:
                spectrum = np.empty(shape[0] // 2 + 1, np.complex128)
                row["r2c_w1"] = best_time(layer.r2c_call(x, spectrum, 1))
            rows.append(row)
            print(f"{label:22s} " + "  ".join(
                f"w{w}: scipy {row[f'scipy_w{w}'] * 1e6:9.2f} vrex {row[f'vrex_w{w}'] * 1e6:9.2f} "
                f"layer {row[f'layer_w{w}'] * 1e6:9.2f}" for w in WORKERS)
                + (f"  r2c {row['r2c_w1'] * 1e6:8.2f}" if "r2c_w1" in row else "")
                + f"  err {row['err_vrex']:.2e} / {row['err_scipy']:.2e}", flush=True)

    keys = ["scipy_w1", "vrex_w1", "layer_w1", "scipy_w8", "vrex_w8", "layer_w8", "r2c_w1"]
    with open(args.out / "r2r_results.csv", "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["case"] + [k + "_s" for k in keys] + ["rms_err_vrex", "rms_err_scipy"])
        for row in rows:
            out.writerow([row["case"]] + [f"{row[k]:.6g}" if k in row else "" for k in keys]
                         + [f"{row['err_vrex']:.3g}", f"{row['err_scipy']:.3g}"])

    def fmt(t):
        return f"{t * 1e6:.2f} µs" if t < 1e-3 else f"{t * 1e3:.2f} ms"

    lines = ["| case | scipy w1 | vrex w1 | layer w1 | scipy w8 | vrex w8 | layer w8 | "
             "vrex vs scipy w1 / w8 | layer vs scipy w1 / w8 | DCT time / layer's r2c | "
             "rms error vrex / scipy | target |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for row in rows:
        s1, v1, l1 = row["scipy_w1"], row["vrex_w1"], row["layer_w1"]
        s8, v8, l8 = row["scipy_w8"], row["vrex_w8"], row["layer_w8"]
        goal = TARGET[row["kind"]]
        speed = min(s1 / v1, s8 / v8, s1 / l1, s8 / l8) >= goal
        accurate = row["err_vrex"] <= 2 * row["err_scipy"]
        vs_r2c = row["layer_w1"] / row["r2c_w1"] if "r2c_w1" in row else None
        checks = [f"≥ {goal}× scipy: {'met' if speed else 'missed'}",
                  f"error ≤ 2× scipy's: {'met' if accurate else 'missed'}"]
        if vs_r2c is not None and row["kind"] == 2:
            checks.append(f"≤ 1.5× r2c: {'met' if vs_r2c <= 1.5 else 'missed'}")
        lines.append(
            f"| {row['case']} | {fmt(s1)} | {fmt(v1)} | {fmt(l1)} | {fmt(s8)} | {fmt(v8)} | "
            f"{fmt(l8)} | {s1 / v1:.2f}× / {s8 / v8:.2f}× | {s1 / l1:.2f}× / {s8 / l8:.2f}× | "
            f"{'' if vs_r2c is None else f'{vs_r2c:.2f}×'} | "
            f"{row['err_vrex']:.2e} / {row['err_scipy']:.2e} | {'; '.join(checks)} |")
    lines.append("")
    lines.append(f"Speed-ups are time ratios (>1: vrex faster); 'layer' is vrex_array_r2r through "
                 f"one ctypes call. {os.cpu_count()} CPUs, numpy {np.__version__}, "
                 f"scipy {scipy.__version__}.")
    (args.out / "r2r_table.md").write_text("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
