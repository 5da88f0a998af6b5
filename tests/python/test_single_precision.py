"""Single precision: float32, complex64 and float16 data through the scipy
backend against scipy.fft's own single-precision results and dtypes, and
vrex.fft's dtypes against the installed numpy.fft."""
import numpy as np
import pytest
import scipy.fft

import vrex
import vrex.fft as vf
from conftest import assert_same

C, R = "complex", "real"

# (function, input kind, shape, keyword arguments); real inputs run as
# float32 and float16, complex ones as complex64.
CASES = [
    ("fft", C, (4096,), {}), ("fft", C, (1000,), {"norm": "ortho"}),
    ("ifft", C, (7, 33), {"axis": 0}), ("fft", C, (30,), {"n": 45, "workers": 2}),
    ("fft", R, (100,), {}), ("rfft", R, (65536,), {}),
    ("rfft", R, (9, 101), {"axis": 0, "norm": "forward"}), ("irfft", C, (5, 129), {}),
    ("irfft", C, (12, 9), {"n": 15, "axis": 0}), ("irfft", R, (33,), {}),
    ("hfft", C, (65,), {}), ("ihfft", R, (6, 64), {}),
    ("fft2", C, (64, 48), {}), ("ifftn", C, (6, 8, 10), {"axes": (2, 0)}),
    ("fftn", C, (5, 6, 7), {"s": (8, 6, 9)}), ("rfft2", R, (128, 96), {}),
    ("rfftn", R, (6, 8, 10), {"axes": (0, 2)}), ("irfft2", C, (32, 17), {}),
    ("irfftn", C, (6, 8, 6), {"s": (6, 8, 11), "norm": "ortho"}),
    ("hfftn", C, (4, 6, 5), {}), ("ihfft2", R, (8, 10), {}),
    ("dct", R, (7, 64), {"type": 1}), ("dct", R, (1000,), {}),
    ("idct", R, (5, 16), {"axis": 0, "norm": "ortho"}), ("dst", R, (30,), {"type": 4, "n": 40}),
    ("idst", R, (9, 12), {"type": 3}), ("dctn", R, (16, 12, 10), {"axes": (0, 2)}),
    ("idctn", R, (12, 10), {"type": 4}), ("dstn", R, (6, 5), {"type": 1, "norm": "forward"}),
    ("idstn", R, (8, 9), {"norm": "ortho", "orthogonalize": True}), ("dct", C, (8, 33), {}),
]
PARAMS = [(*case, dtype) for case in CASES
          for dtype in ((np.float32, np.float16) if case[1] == R else (np.complex64,))]


def make(kind, shape, dtype, rng):
    x = rng.standard_normal(shape)
    if kind == C:
        x = x + 1j * rng.standard_normal(shape)
    return x.astype(dtype)


def relative_rms(got, ref):
    err = got.astype(ref.dtype) - ref
    return float(np.sqrt(np.mean(np.abs(err) ** 2) / np.mean(np.abs(ref) ** 2)))


def check_single(name, x, kwargs, ours):
    """`ours` has scipy.fft's dtype and shape for x, and its error against
    the double-precision transform of the same values is within twice that
    of scipy's own single-precision result (or two units of 2^-24)."""
    theirs = getattr(scipy.fft, name)(x.copy(), **kwargs)
    assert ours.dtype == theirs.dtype and ours.shape == theirs.shape
    wide = x.astype(np.complex128 if x.dtype.kind == "c" else np.float64)
    ref = getattr(scipy.fft, name)(wide, **kwargs)
    assert relative_rms(ours, ref) <= max(2 * relative_rms(theirs, ref), 1.2e-7)


@pytest.mark.parametrize("name,kind,shape,kwargs,dtype", PARAMS)
def test_backend_as_scipy_single(name, kind, shape, kwargs, dtype, rng):
    x = make(kind, shape, dtype, rng)
    keep = x.copy()
    with scipy.fft.set_backend(vrex.scipy_backend, only=True):
        ours = getattr(scipy.fft, name)(x, **kwargs)
    assert np.array_equal(x, keep)
    check_single(name, x, kwargs, ours)


def views(rng):
    base = rng.standard_normal((12, 10, 16)).astype(np.float32)
    buffer = np.zeros(base.size * 2 + 1, np.float32)
    # complex64 elements on 4-byte (not 8-byte) boundaries
    shifted = buffer[1:].view(np.complex64).reshape(base.shape)
    shifted[...] = base + 1j * base[::-1]
    raw = np.zeros(base.nbytes + 4, np.uint8)
    unaligned = raw[1:1 + base.nbytes].view(np.float32).reshape(base.shape)
    unaligned[...] = base
    return {
        "transposed": base.transpose(2, 0, 1),
        "fortran": np.asfortranarray(base),
        "steps": base[::2, 1::3, ::-1],
        "negative": base[::-1, ::-2],
        "complex on 4 bytes": shifted,
        "complex negative": shifted[::-1, :, ::-3],
        "unaligned": unaligned,
    }


@pytest.mark.parametrize("layout", ["transposed", "fortran", "steps", "negative",
                                    "complex on 4 bytes", "complex negative", "unaligned"])
@pytest.mark.parametrize("name,kwargs", [("fft", {"axis": 0}), ("rfft", {}), ("irfft", {"axis": 1}),
                                         ("fft2", {}), ("rfftn", {}), ("irfftn", {}),
                                         ("dct", {"axis": 0}), ("dctn", {"type": 3})])
def test_views_as_scipy_single(layout, name, kwargs, rng):
    x = views(rng)[layout]
    if name.startswith("rfft") and x.dtype.kind == "c":
        x = x.real  # a strided float32 view of the same layout
    keep = x.copy()
    with scipy.fft.set_backend(vrex.scipy_backend, only=True):
        ours = getattr(scipy.fft, name)(x, **kwargs)
    assert np.array_equal(x, keep)
    check_single(name, x, kwargs, ours)


@pytest.mark.parametrize("name,kind,shape", [("fft", C, (64, 4096)), ("rfft2", R, (256, 256)),
                                             ("irfftn", C, (64, 30, 26)), ("ifft", C, (4096, 65)),
                                             ("dct", R, (96, 2048))])
def test_workers_give_identical_bits(name, kind, shape, rng):
    x = make(kind, shape, np.complex64 if kind == C else np.float32, rng)
    with scipy.fft.set_backend(vrex.scipy_backend, only=True):
        f = getattr(scipy.fft, name)
        one = f(x, workers=1)
        check_single(name, x, {}, one)
        for workers in (2, 4, -1):
            assert np.array_equal(f(x, workers=workers), one), workers


NUMPY = ["fft", "ifft", "rfft", "irfft", "hfft", "ihfft", "fft2", "ifft2", "fftn", "ifftn",
         "rfft2", "irfft2", "rfftn", "irfftn"]


@pytest.mark.parametrize("dtype", [np.float16, np.float32, np.complex64])
@pytest.mark.parametrize("name", NUMPY)
def test_numpy_rule(name, dtype, rng):
    """The installed numpy's dtypes: numpy 1.x answers complex128 and float64
    (computed in double), numpy 2.x keeps single precision."""
    if name.startswith(("rfft", "ihfft")) and dtype == np.complex64:
        dtype = np.float32  # numpy refuses or warns on complex input there
    x = make(C if dtype == np.complex64 else R, (16, 64), dtype, rng)
    keep = x.copy()
    assert_same(getattr(vf, name)(x), getattr(np.fft, name)(x))
    assert np.array_equal(x, keep)
