"""Runs NumPy's own FFT test modules, as this machine's NumPy installs them,
against vrex.fft.

Each numpy/fft/tests/test_*.py is copied into a temporary directory with its
uses of numpy.fft rewritten to vrex.fft, then pytest runs the copies. Every
module must be rewritten (a copy that still tested numpy.fft would pass
without testing vrex) and pytest must report no failure and no skipped test.
"""

import pathlib
import re
import subprocess
import sys
import tempfile

import numpy.fft

SOURCE = pathlib.Path(numpy.fft.__file__).parent / "tests"
FROM_IMPORT = re.compile(r"^(\s*)from numpy import (.*)$")


def rewrite(text):
    """The module text testing vrex.fft, and the number of rewritten uses."""
    text, count = re.subn(r"\bnp\.fft\.", "vrex.fft.", text)
    lines = []
    for line in text.splitlines():
        match = FROM_IMPORT.match(line)
        names = [n.strip() for n in match.group(2).split(",")] if match else []
        if "fft" in names:
            rest = [n for n in names if n != "fft"]
            indent = match.group(1)
            line = f"{indent}import vrex.fft as fft"
            if rest:
                line += f"\n{indent}from numpy import {', '.join(rest)}"
            count += 1
        lines.append(line)
    return "import vrex.fft\n" + "\n".join(lines) + "\n", count


def main():
    modules = sorted(SOURCE.glob("test_*.py"))
    if not modules:
        sys.exit(f"no NumPy FFT test modules in {SOURCE}")
    with tempfile.TemporaryDirectory(prefix="vrex-numpy-suite-") as tmp:
        for module in modules:
            text, count = rewrite(module.read_text())
            if count == 0:
                sys.exit(f"{module}: found no use of numpy.fft to point at vrex.fft")
            (pathlib.Path(tmp) / module.name).write_text(text)
            print(f"{module.name}: {count} uses of numpy.fft now call vrex.fft")
        result = subprocess.run(
            [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-rs", tmp],
            cwd=tmp, capture_output=True, text=True)
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr)
    if result.returncode != 0:
        sys.exit(result.returncode)
    summary = result.stdout.strip().splitlines()[-1]
    if "skipped" in summary or "passed" not in summary:
        sys.exit(f"the suite must pass without skips: {summary}")


if __name__ == "__main__":
    main()
