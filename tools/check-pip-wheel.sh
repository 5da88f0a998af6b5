#!/bin/sh
# The Python package as pip users get it, offline, by the README's two routes:
# a wheel built with Debian's interpreter and tools (no package index, no
# build isolation) installed into a fresh virtual environment that sees
# Debian's NumPy, SciPy and dask; and `pip install --no-build-isolation .`
# into another (it reuses the first route's CMake build). In each, the
# Python example runs from a directory outside the source tree, so that
# `import vrex` can only find the installed package.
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

# check VENV: the package installed in VENV, used from outside the tree.
check() {
    (cd "$work" && "$1/bin/python" - "$1" <<'PY'
import os, sys
import numpy as np
import vrex, vrex.fft
where = os.path.realpath(vrex.__file__)
print("vrex", vrex.__version__, "from", where)
assert where.startswith(os.path.realpath(sys.argv[1])), "vrex was not imported from the venv"
x = np.arange(12.0) + 1j
assert np.allclose(vrex.fft.fft(x), np.fft.fft(x), rtol=0, atol=1e-12)
# The single-precision layer is bundled (the module links it) and used.
assert vrex._vrex.single, "the package was built without the single-precision layer"
y = vrex.fft.dct(x.real.astype(np.float32))
assert y.dtype == np.float32 and np.allclose(y, vrex.fft.dct(x.real), rtol=0, atol=1e-4)
PY
    )
    (cd "$work" && PYTHONDONTWRITEBYTECODE=1 "$1/bin/python" "$work/python_demo.py")
}
cp "$source/examples/python_demo.py" "$work/"
echo "== the wheel's package, from outside the source tree"
check "$work/venv"

echo "== pip install --no-build-isolation . into a second virtual environment"
"$python" -m venv --system-site-packages "$work/venv2"
(cd "$source" && "$work/venv2/bin/pip" install --no-build-isolation .)
check "$work/venv2"
echo "== the pip route passed"
