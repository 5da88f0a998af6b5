#!/bin/sh
# The Python package as pip users get it, offline: builds the wheel with
# Debian's interpreter and tools (no package index, no build isolation),
# installs it into a fresh virtual environment that sees Debian's NumPy,
# SciPy and dask, and runs the Python example from a directory outside the
# source tree, so that `import vrex` can only find the installed package.
#
#   tools/check-pip-wheel.sh [PYTHON]      (default /usr/bin/python3)
set -eu
cd "$(dirname "$0")/.."
python=${1:-/usr/bin/python3}
source=$(pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vrex-wheel.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== pip wheel into $work/dist"
"$python" -m pip wheel --no-cache-dir --no-build-isolation --no-deps --no-index -w "$work/dist" "$source"
wheel=$(ls "$work"/dist/vrex-*.whl)

echo "== a fresh virtual environment (with the system's site packages), the wheel installed"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --no-cache-dir --no-index --no-deps "$wheel"

echo "== the installed package, from outside the source tree"
cd "$work"
"$work/venv/bin/python" - "$work/venv" <<'PY'
import os, sys
import numpy as np
import vrex, vrex.fft
where = os.path.realpath(vrex.__file__)
print("vrex", vrex.__version__, "from", where)
assert where.startswith(os.path.realpath(sys.argv[1])), "vrex was not imported from the venv"
x = np.arange(12.0) + 1j
assert np.allclose(vrex.fft.fft(x), np.fft.fft(x), rtol=0, atol=1e-12)
PY
cp "$source/examples/python_demo.py" "$work/"
PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" "$work/python_demo.py"
echo "== the pip route passed"
