#!/usr/bin/env python3
"""The array layer's table of power-of-two chains, from chain timings.

    python3 bench/fit_chains.py TIMINGS...

TIMINGS are outputs of vrex_array_chains (one line per chain: size, ns per
point, radices outermost first, the leaf last); a chain timed in several files
keeps its fastest time. Only chains of power-of-two sizes are read.

The model: a chain of n points costs, per point, its leaf's cost plus the cost
of each twiddle stage, where a stage's cost depends on its radix and on the
size s of the transform it completes (the stage of radix r at s combines r
transforms of s/r points). Those are the constants fitted here, by least
squares of the relative error, each pulled gently toward the layer's earlier
per-radix constants so that pairs seen in few chains stay sensible.

Prints, for every size, the time of the chain the fitted model picks (by the
same dynamic programming as the layer) against the fastest chain timed, and
the fitted constants. Even with a cost per position the sum misses some sizes
by 1.2 to 1.4 times (the chains' times are not sums of their stages'), so the
layer uses instead the table printed last: the fastest chain of each size
and its time per point, for src/array/line_choice.cpp.
"""
import math
import sys

LOGS = range(1, 7)  # radices and leaves 2 .. 64
MAXLOG = 12  # sizes 2 .. 4096

OLD_LEAF = {1: 0.48, 2: 0.67, 3: 0.63, 4: 0.77, 5: 0.98, 6: 1.84}
OLD_RADIX = {1: 0.28, 2: 0.31, 3: 0.47, 4: 0.82, 5: 1.84, 6: 3.05}


def old_memory(s):
    b = 32 * s
    return 0.0 if b <= 48 << 10 else 0.15 if b <= 1 << 20 else 0.5


def old_stage(k, j):
    c = OLD_RADIX[j] + old_memory(1 << k)
    groups = 1 << (k - j)
    if groups == 2:
        c += 0.48
    return c


def read(paths):
    best = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                p = line.split()
                if len(p) < 3:
                    continue
                n, t, c = int(p[0]), float(p[1]), tuple(int(x) for x in p[2:])
                if n & (n - 1) or n > 1 << MAXLOG:
                    continue
                if any(x & (x - 1) for x in c):
                    continue
                key = (n, c)
                best[key] = min(best.get(key, 1e30), t)
    return best


def features(n, c):
    """Indices of the parameters a chain uses: stages (k, j), then the leaf."""
    k = int(math.log2(n))
    out = []
    for r in c[:-1]:
        j = int(math.log2(r))
        out.append(("s", k, j))
        k -= j
    out.append(("l", int(math.log2(c[-1]))))
    return out


def solve(a, b):
    m = len(b)
    for i in range(m):
        p = max(range(i, m), key=lambda r: abs(a[r][i]))
        a[i], a[p] = a[p], a[i]
        b[i], b[p] = b[p], b[i]
        for r in range(i + 1, m):
            f = a[r][i] / a[i][i]
            if f:
                for col in range(i, m):
                    a[r][col] -= f * a[i][col]
                b[r] -= f * b[i]
    x = [0.0] * m
    for i in reversed(range(m)):
        x[i] = (b[i] - sum(a[i][col] * x[col] for col in range(i + 1, m))) / a[i][i]
    return x


def main():
    data = read(sys.argv[1:])
    params = [("l", j) for j in LOGS]
    params += [("s", k, j) for k in range(2, MAXLOG + 1) for j in LOGS if j < k]
    index = {p: i for i, p in enumerate(params)}
    prior = [OLD_LEAF[p[1]] if p[0] == "l" else old_stage(p[1], p[2]) for p in params]
    m = len(params)
    ata = [[0.0] * m for _ in range(m)]
    atb = [0.0] * m
    for (n, c), t in data.items():
        idx = [index[f] for f in features(n, c)]
        w = 1.0 / (t * t)
        for i in idx:
            atb[i] += w * t
            for j in idx:
                ata[i][j] += w
    lam = 0.05
    for i in range(m):
        ata[i][i] += lam
        atb[i] += lam * prior[i]
    theta = solve(ata, atb)
    cost = dict(zip(params, theta))

    def predict(n, c):
        return sum(cost[f] for f in features(n, c))

    def predict_old(n, c):
        return sum(prior[index[f]] for f in features(n, c))

    sizes = sorted({n for n, _ in data})
    worst = 0.0
    for n in sizes:
        chains = {c: t for (nn, c), t in data.items() if nn == n}
        best = min(chains.values())
        new = min(chains, key=lambda c: (predict(n, c), c))
        old = min(chains, key=lambda c: (predict_old(n, c), c))
        worst = max(worst, chains[new] / best)
        print("%5d best %.3f  fitted %.3f x%.2f %-20s  before x%.2f %s" %
              (n, best, chains[new], chains[new] / best, " ".join(map(str, new)),
               chains[old] / best, " ".join(map(str, old))))
    print("worst fitted / best: %.3f" % worst)
    rel = [abs(predict(n, c) - t) / t for (n, c), t in data.items()]
    print("chains %d, mean relative error %.3f" % (len(rel), sum(rel) / len(rel)))
    print("leaf:", ", ".join("%.3f" % cost[("l", j)] for j in LOGS))
    for k in range(2, MAXLOG + 1):
        row = ["%.3f" % cost[("s", k, j)] if j < k else "0" for j in LOGS]
        print("    {0, %s},  // %d" % (", ".join(row), 1 << k))
    print("table:")
    for n in sizes:
        if n < 8:
            continue
        chains = {c: t for (nn, c), t in data.items() if nn == n}
        c = min(chains, key=lambda c: (chains[c], c))
        print("    {%d, %.3f, {%s}}," % (n, chains[c], ", ".join(map(str, c))))


if __name__ == "__main__":
    main()
