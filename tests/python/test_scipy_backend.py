"""vrex.scipy_backend under scipy.fft.set_backend: scipy's semantics, vrex's work."""
import contextlib

import numpy as np
import pytest
import scipy.fft
from scipy._lib._uarray import BackendNotImplementedError

import vrex
from conftest import assert_same

C, R = "complex", "real"

# (function, input kind, shape, keyword arguments); served by vrex alone
SERVED = [
    ("fft", C, (64,), {}), ("ifft", C, (5, 17), {"axis": 0, "norm": "ortho"}),
    ("fft", C, (30,), {"n": 40, "workers": 2}), ("rfft", R, (7, 33), {"norm": "forward"}),
    ("irfft", C, (9, 12), {"n": 20}), ("hfft", C, (17,), {}), ("ihfft", R, (6, 16), {"axis": 0}),
    ("fft2", C, (12, 10), {"s": (8, 16)}), ("ifft2", C, (4, 12, 10), {"axes": (0, 2)}),
    ("fftn", C, (6, 8, 10), {"workers": -1}), ("ifftn", C, (6, 8, 10), {"axes": (-1, 0)}),
    ("rfft2", R, (12, 10), {}), ("irfft2", C, (12, 6), {"s": (12, 9)}),
    ("rfftn", R, (6, 8, 10), {"axes": (2, 1)}), ("irfftn", C, (6, 8, 6), {"norm": "forward"}),
    ("hfft2", C, (6, 5), {}), ("ihfft2", R, (6, 10), {"norm": "ortho"}),
    ("hfftn", C, (4, 6, 5), {"s": (4, 6, 9)}), ("ihfftn", R, (4, 6, 10), {"axes": (0, 2)}),
    ("fft", C, (16,), {"overwrite_x": True}), ("rfft", R, (0, 8), {}),
    ("dct", R, (7, 33), {"type": 1}), ("idct", R, (5, 16), {"axis": 0, "norm": "ortho"}),
    ("dst", C, (30,), {"n": 40, "type": 4}), ("idst", R, (9, 12), {"type": 3,
                                                                 "orthogonalize": True}),
    ("dctn", R, (6, 8, 10), {"axes": (0, 2), "workers": 2}),
    ("idctn", R, (12, 10), {"s": (8, 16), "type": 4}),
    ("dstn", R, (6, 5), {"norm": "forward", "type": 1}), ("idstn", C, (4, 6, 5), {}),
]


def make(kind, shape, dtype, rng):
    x = rng.standard_normal(shape)
    if kind == C:
        x = x + 1j * rng.standard_normal(shape)
    return x.astype(dtype if kind == C else np.dtype(dtype).type(0).real.dtype)


@pytest.mark.parametrize("dtype", [np.complex128, np.complex64])
@pytest.mark.parametrize("name,kind,shape,kwargs", SERVED)
def test_served_with_scipy_semantics(name, kind, shape, kwargs, dtype, rng):
    x = make(kind, shape, dtype, rng)
    keep = x.copy()
    theirs = getattr(scipy.fft, name)(x.copy(), **kwargs)  # scipy may overwrite x
    # only=True: a call the backend declined would raise instead of falling back.
    with scipy.fft.set_backend(vrex.scipy_backend, only=True):
        ours = getattr(scipy.fft, name)(x, **kwargs)
    assert_same(ours, theirs, rtol=1e-13 if dtype == np.complex128 else 2e-6)
    assert np.array_equal(x, keep)


@pytest.mark.parametrize("data", [[1, 2, 3, 4], np.arange(8, dtype=np.int16),
                                  np.arange(8, dtype=np.float16), np.ones(8, bool)])
def test_input_dtypes_as_scipy(data):
    with scipy.fft.set_backend(vrex.scipy_backend, only=True):
        ours = scipy.fft.fft(data)
    assert_same(ours, scipy.fft.fft(data), rtol=1e-6)


def test_workers_default_follows_set_workers(rng):
    x = rng.standard_normal((64, 512)) + 1j * rng.standard_normal((64, 512))
    with scipy.fft.set_backend(vrex.scipy_backend, only=True):
        one = scipy.fft.fft(x)
        with scipy.fft.set_workers(4):
            assert np.array_equal(scipy.fft.fft(x), one)


# Calls the backend leaves to scipy: other functions, long double, plans and
# everything scipy refuses (it then raises its own error).
DECLINED = [
    ("dct", (np.ones(8, np.longdouble),), {}), ("dct", (np.ones(8),), {"type": 5}),
    ("dct", (np.ones(1),), {"type": 1}), ("dstn", (np.ones((4, 4)),), {"axes": (0, 0)}),
    ("idst", (np.ones(8),), {"norm": "bad"}), ("fht", (np.ones(8), 1.0, 0.0), {}), ("fft", (np.ones(8, np.longdouble),), {}),
    ("fft", (np.ones(8),), {"plan": object()}), ("fft", (np.ones(8),), {"n": 0}),
    ("fft", (np.ones(8),), {"norm": "bad"}), ("fft", (np.ones(8),), {"workers": 0}),
    ("rfft", (np.ones(8) + 0j,), {}), ("fftn", (np.ones((2, 2)),), {"axes": (0, 0)}),
    ("fftn", (np.ones((2, 3)),), {"s": (2, 3, 4)}), ("fft", (np.ones((4, 0)),), {}),
    ("fftn", (np.ones((2, 2)),), {"s": (None, 2)}), ("irfft", (np.ones(1),), {}),
]


@contextlib.contextmanager
def whole_program():
    """The README's route for a whole program: vrex as the global backend,
    scipy's own registered to take what vrex declines."""
    scipy.fft.set_global_backend(vrex.scipy_backend)
    scipy.fft.register_backend("scipy")
    try:
        yield
    finally:
        scipy.fft.set_global_backend("scipy")


# The two routes the README gives, as it writes them.
ROUTES = {
    "block": lambda: scipy.fft.set_backend(vrex.scipy_backend, only=False),
    "whole program": whole_program,
}


@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("name,args,kwargs", DECLINED, ids=lambda v: repr(v)[:30])
def test_declined_calls_fall_back_to_scipy(name, args, kwargs, route):
    try:
        theirs = getattr(scipy.fft, name)(*args, **kwargs)
    except Exception as e:
        theirs = e
    with ROUTES[route]():
        try:
            ours = getattr(scipy.fft, name)(*args, **kwargs)
        except Exception as e:
            ours = e
    with scipy.fft.set_backend(vrex.scipy_backend, only=True):
        with pytest.raises(BackendNotImplementedError):
            getattr(scipy.fft, name)(*args, **kwargs)
    if isinstance(theirs, Exception):
        assert type(ours) is type(theirs) and str(ours) == str(theirs)
    else:
        assert_same(ours, theirs, rtol=0)


def test_global_backend(rng):
    x = rng.standard_normal(100)
    try:
        scipy.fft.set_global_backend(vrex.scipy_backend, only=True)
        ours = scipy.fft.rfft(x)
    finally:
        scipy.fft.set_global_backend("scipy")
    assert_same(ours, scipy.fft.rfft(x))
