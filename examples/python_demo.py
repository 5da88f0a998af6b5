"""vrex from Python: vrex.fft in place of numpy.fft, vrex as scipy.fft's
backend, and vrex under dask.array for arrays split into chunks (larger than
memory, or spread over a cluster). Every result is checked against numpy.fft;
the program exits with status 1 when one is off.

    python3 python_demo.py
"""
import sys

import dask.array as da
import numpy as np
import scipy.fft

import vrex
import vrex.fft

rng = np.random.default_rng(7)
x = rng.standard_normal((64, 1000)) + 1j * rng.standard_normal((64, 1000))
reference = np.fft.fft(x)  # along the last axis
failures = []


def check(name, got, want):
    error = np.max(np.abs(got - want)) / np.max(np.abs(want))
    print(f"{name:34} largest relative error {error:.1e}")
    if not error < 1e-13:
        failures.append(name)


# 1. A drop-in for numpy.fft, with threads (workers=-1: every CPU).
check("vrex.fft.fft", vrex.fft.fft(x, workers=-1), reference)
check("vrex.fft.irfft(vrex.fft.rfft(...))",
      vrex.fft.irfft(vrex.fft.rfft(x.real), n=1000), x.real)

# 2. scipy.fft's backend in a block: vrex serves the transforms (the DCT and
# DST too); what it does not compute (long double) falls back to scipy's own.
with scipy.fft.set_backend(vrex.scipy_backend, only=False):
    check("scipy.fft.fft with vrex", scipy.fft.fft(x, workers=4), reference)
    dct = scipy.fft.dct(x.real)
    extended = scipy.fft.fft(x.astype(np.clongdouble))
check("scipy.fft.dct with vrex", dct, scipy.fft.dct(x.real))
check("long double falls back", extended.astype(np.complex128), reference)

# ... or for the whole program, with scipy's own backend registered after it
# to take what vrex declines.
scipy.fft.set_global_backend(vrex.scipy_backend)
scipy.fft.register_backend("scipy")
check("scipy.fft.fft2 with vrex", scipy.fft.fft2(x), np.fft.fft2(x))
check("long double falls back, globally",
      scipy.fft.ifft(x.astype(np.clongdouble)).astype(np.complex128), np.fft.ifft(x))

# 3. dask.array: the transform runs chunk by chunk (each chunk whole along
# the transformed axis), so the array never has to be in memory at once.
chunked = da.from_array(x, chunks=(16, 1000))
fft = da.fft.fft_wrap(vrex.fft.fft)
check("dask fft_wrap(vrex.fft.fft)", fft(chunked, axis=-1).compute(), reference)
rfft2 = da.fft.fft_wrap(vrex.fft.rfft2)
check("dask fft_wrap(vrex.fft.rfft2)",
      rfft2(da.from_array(x.real, chunks=(64, 1000)), axes=(0, 1)).compute(),
      np.fft.rfft2(x.real))

sys.exit(1 if failures else 0)
