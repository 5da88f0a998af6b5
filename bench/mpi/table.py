#!/usr/bin/python3
"""Prints the scaling table of bench/mpi/results.txt (the last run of each
configuration) as Markdown: the speed-up over one process of the same kind,
size and output distribution (the faster of its two runs: one process runs
the same code with either exchange method), and each exchange against the
bare MPI_Alltoall of the same volume."""
import sys

path = sys.argv[1] if len(sys.argv) > 1 else "results.txt"
rows = {}
for line in open(path):
    if line.startswith("#") or not line.strip():
        continue
    kind, n, p, method, output, total, local, wait, exch, count, bare = line.split()
    rows[(kind, int(n), output, method, int(p))] = (
        float(total), float(local), float(wait), float(exch), int(count), float(bare))

print("| transform | output | exchange | P | total s | speed-up | local s | wait s "
      "| per exchange s | bare all-to-all s | exchange / bare |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for key in sorted(rows, key=lambda k: (k[1], k[0], k[2], k[3], k[4])):
    kind, n, output, method, p = key
    total, local, wait, exch, count, bare = rows[key]
    ones = [rows[k][0] for k in rows if k[:3] == (kind, n, output) and k[4] == 1]
    speed = f"{min(ones) / total:.2f}" if ones else "-"
    per = exch / count if count else 0.0
    ratio = f"{per / bare:.2f}" if count else "-"
    print(f"| {kind} {n}³ | {output} | {method} | {p} | {total:.3f} | {speed} | {local:.3f} "
          f"| {wait:.3f} | {per:.3f} | {bare:.3f} | {ratio} |")
