"""Accuracy at double precision on large sizes, against a long-double reference
(scipy.fft computes long double input in long double)."""
import numpy as np
import pytest
import scipy.fft

import vrex.fft as vf


def relative_rms(got, ref):
    err = (got.astype(ref.dtype) - ref)
    return float(np.sqrt(np.mean(np.abs(err) ** 2) / np.mean(np.abs(ref) ** 2)))


@pytest.mark.parametrize("n", [1 << 20, 65537])
@pytest.mark.parametrize("name", ["fft", "ifft", "rfft", "irfft"])
def test_large_sizes(name, n, rng):
    x = rng.standard_normal(n)
    if name in ("fft", "ifft", "irfft"):
        x = x + 1j * rng.standard_normal(n)
    ref = getattr(scipy.fft, name)(x.astype(np.clongdouble if x.dtype.kind == "c"
                                            else np.longdouble))
    got = getattr(vf, name)(x)
    assert got.dtype == (np.float64 if name == "irfft" else np.complex128)
    # double precision: a few units of 2^-53 times the growth of a
    # well-conditioned transform
    assert relative_rms(got, ref) < 2e-15
    assert relative_rms(got, ref) < 4 * max(relative_rms(getattr(np.fft, name)(x), ref), 2.5e-16)
