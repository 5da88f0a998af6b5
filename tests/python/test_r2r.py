"""vrex.fft's discrete cosine and sine transforms against scipy.fft's own
computation: every function, type, norm and orthogonalize; lengths, axes,
dtypes, layouts and the exceptions scipy raises."""
import inspect

import numpy as np
import pytest
import scipy.fft

import vrex.fft
from conftest import assert_same

ONE_D = ["dct", "idct", "dst", "idst"]
N_D = ["dctn", "idctn", "dstn", "idstn"]
NORMS = [None, "backward", "ortho", "forward"]


@pytest.mark.parametrize("orthogonalize", [None, True, False])
@pytest.mark.parametrize("norm", NORMS)
@pytest.mark.parametrize("type", [1, 2, 3, 4])
@pytest.mark.parametrize("name", ONE_D + N_D)
def test_every_type_norm_and_orthogonalize(name, type, norm, orthogonalize, rng):
    # Even, odd and prime lengths along two axes of a 3-D array.
    x = rng.standard_normal((5, 8, 7))
    if name in ONE_D:
        calls = [{}, {"axis": 0}, {"axis": 1, "n": 11}]
    else:
        calls = [{}, {"axes": (0, 2)}, {"s": (6, 4)}]
    for kwargs in calls:
        kwargs.update(type=type, norm=norm, orthogonalize=orthogonalize)
        theirs = getattr(scipy.fft, name)(x, **kwargs)
        ours = getattr(vrex.fft, name)(x, **kwargs)
        assert_same(ours, theirs)


# (function, shape, keyword arguments): lengths, axes and layouts
CASES = [
    ("dct", (1,), {"type": 2}), ("dct", (2,), {"type": 1}), ("dst", (1,), {"type": 1}),
    ("dct", (1024,), {}), ("idct", (4099,), {"type": 4}), ("dst", (97,), {"type": 3}),
    ("dct", (16,), {"n": 5}), ("dst", (6, 9), {"n": 20, "axis": 0, "type": 1}),
    ("dctn", (12, 10), {"s": (8,)}), ("idstn", (4, 6, 5), {"axes": 1, "s": 3}),
    ("dctn", (4, 6, 5), {"axes": [-1, 0], "workers": 3}), ("dstn", (0, 6), {"axes": (1,)}),
    ("dctn", (3, 4), {"axes": []}), ("idctn", (64, 48), {"workers": -1, "type": 3}),
]


@pytest.mark.parametrize("name,shape,kwargs", CASES, ids=lambda v: repr(v)[:30])
def test_lengths_axes_and_workers(name, shape, kwargs, rng):
    x = rng.standard_normal(shape)
    assert_same(getattr(vrex.fft, name)(x, **kwargs), getattr(scipy.fft, name)(x, **kwargs))


@pytest.mark.parametrize("view", ["transposed", "reversed", "stepped", "real part"])
def test_strided_inputs_are_read_as_given_and_kept(view, rng):
    base = rng.standard_normal((12, 18)) + 1j * rng.standard_normal((12, 18))
    x = {"transposed": base.real.T, "reversed": base.real[::-1, ::-2],
         "stepped": base.real[1::3, ::2], "real part": base.real}[view]
    keep = base.copy()
    for name in ("dctn", "idstn"):
        assert_same(getattr(vrex.fft, name)(x, type=2), getattr(scipy.fft, name)(x, type=2))
    assert np.array_equal(base, keep)


@pytest.mark.parametrize("data", [np.arange(8, dtype=np.float32), np.arange(8, dtype=np.float16),
                                  np.arange(8, dtype=np.int16), [1, 2, 3, 4], np.ones(8, bool),
                                  np.arange(8) + 1j * np.arange(8)[::-1],
                                  (np.arange(8) - 2j).astype(np.complex64)],
                         ids=lambda v: str(np.asarray(v).dtype))
def test_dtypes_as_scipy(data):
    for name in ONE_D + N_D:
        theirs = getattr(scipy.fft, name)(data)
        ours = getattr(vrex.fft, name)(data)
        single = theirs.dtype in (np.float32, np.complex64)
        assert_same(ours, theirs, rtol=2e-6 if single else 1e-13)


# Calls scipy refuses; vrex raises the same exception type.
REFUSED = [
    ("dct", np.ones(4), {"type": 5}), ("idst", np.ones(4), {"type": 0}),
    ("dct", np.ones(4), {"n": 0}), ("dst", np.ones(0), {}), ("dct", np.ones(4), {"axis": 3}),
    ("dct", np.ones(4), {"norm": "x"}), ("dct", np.ones(4), {"workers": 0}),
    ("dct", np.ones(1), {"type": 1}), ("idctn", np.ones((1, 4)), {"type": 1}),
    ("dct", np.ones(4), {"n": 2.5}), ("dct", np.float64(3), {}),
    ("dctn", np.ones((3, 3)), {"axes": (0, 0)}), ("dstn", np.ones((3, 4)), {"axes": (5,)}),
    ("dctn", np.ones((3, 4)), {"s": (2, 3), "axes": (0,)}),
    ("dctn", np.ones((3, 4)), {"s": (2, 2, 2)}), ("dstn", np.ones((3, 4)), {"s": (0,)}),
    ("dct", np.array(["a", "b"]), {}),
]


@pytest.mark.parametrize("name,x,kwargs", REFUSED, ids=lambda v: repr(v)[:30])
def test_refusals_raise_scipys_exception_types(name, x, kwargs):
    with pytest.raises(Exception) as theirs:
        getattr(scipy.fft, name)(x, **kwargs)
    with pytest.raises(theirs.type):
        getattr(vrex.fft, name)(x, **kwargs)


def test_inverses_round_trip(rng):
    x = rng.standard_normal((9, 10))
    for t in (1, 2, 3, 4):
        for norm in NORMS:
            assert_same(vrex.fft.idct(vrex.fft.dct(x, t, norm=norm), t, norm=norm), x)
            assert_same(vrex.fft.idstn(vrex.fft.dstn(x, t, norm=norm), t, norm=norm), x)


def test_signatures_are_scipys():
    for name in ONE_D + N_D:
        theirs = inspect.signature(getattr(scipy.fft, name)).parameters
        ours = inspect.signature(getattr(vrex.fft, name)).parameters
        assert [(p.name, p.default, p.kind) for p in ours.values()] == \
            [(p.name, p.default, p.kind) for p in theirs.values()], name
