"""vrex.fft against numpy.fft: results, dtypes, layouts, errors, signatures."""
import inspect
import warnings

import numpy as np
import pytest

import vrex.fft as vf
from conftest import assert_same

C = "complex"
R = "real"

# (function, input kind, input shape, keyword arguments)
CASES = [
    # one dimension: sizes with small, large and prime factors
    *[("fft", C, (n,), {}) for n in (1, 2, 3, 5, 7, 8, 12, 16, 17, 64, 100, 243, 1000, 4097)],
    *[("ifft", C, (n,), {}) for n in (1, 6, 31, 128, 1024)],
    *[("rfft", R, (n,), {}) for n in (1, 2, 3, 9, 64, 101, 1000)],
    *[("irfft", C, (n,), {}) for n in (2, 3, 5, 33, 65, 501)],
    *[("hfft", C, (n,), {}) for n in (2, 3, 17, 65)],
    *[("ihfft", R, (n,), {}) for n in (1, 4, 15, 64)],
    # crop and zero-pad, every norm
    ("fft", C, (10,), {"n": 16}), ("fft", C, (16,), {"n": 10}), ("ifft", C, (7,), {"n": 9}),
    ("rfft", R, (12,), {"n": 7}), ("rfft", R, (7,), {"n": 12}),
    ("irfft", C, (9,), {"n": 7}), ("irfft", C, (9,), {"n": 30}), ("irfft", C, (4,), {"n": 1}),
    ("hfft", C, (9,), {"n": 11}), ("ihfft", R, (9,), {"n": 4}),
    *[(f, k, (6, 9), {"norm": nm, "axis": 0})
      for f, k in (("fft", C), ("ifft", C), ("rfft", R), ("irfft", C), ("hfft", C),
                   ("ihfft", R))
      for nm in (None, "backward", "ortho", "forward")],
    # batches along any axis, negative axes
    ("fft", C, (4, 5, 6), {"axis": 1}), ("fft", C, (4, 5, 6), {"axis": -3}),
    ("rfft", R, (4, 5, 6), {"axis": 0}), ("irfft", C, (4, 5, 6), {"axis": -2}),
    ("fft", C, (0, 5), {}), ("rfft", R, (3, 0, 4), {}), ("fft", C, (0, 5), {"n": 3}),
    # several dimensions: default and listed axes in any order, s
    ("fftn", C, (6, 10, 4), {}), ("ifftn", C, (6, 10, 4), {"axes": (2, 0)}),
    ("fftn", C, (5, 6, 7), {"axes": (-1, 0, 1)}), ("fftn", C, (5, 6), {"s": (8, 3)}),
    ("fftn", C, (5, 6, 7), {"s": (4, 9), "axes": (2, 0)}), ("fftn", C, (3, 4), {"s": (5,)}),
    ("fft2", C, (3, 8, 6), {}), ("ifft2", C, (8, 6), {"norm": "ortho"}),
    ("fft2", C, (8, 6, 5), {"axes": (0, 2), "norm": "forward"}),
    ("rfftn", R, (6, 10, 4), {}), ("rfftn", R, (6, 10, 5), {"axes": (2, 0)}),
    ("rfftn", R, (6, 10, 5), {"axes": (0, 2), "s": (4, 9)}), ("rfft2", R, (7, 9), {}),
    ("rfft2", R, (7, 9), {"norm": "ortho"}), ("rfftn", R, (3, 4, 5), {"s": (6, 7)}),
    ("irfftn", C, (6, 10, 4), {}), ("irfftn", C, (6, 10, 5), {"axes": (2, 0)}),
    ("irfftn", C, (6, 10, 5), {"axes": (0, 1), "s": (4, 17)}), ("irfft2", C, (7, 9), {}),
    ("irfftn", C, (5, 6), {"s": (5, 1)}), ("irfft2", C, (7, 9), {"norm": "forward"}),
    ("fftn", C, (4, 0, 3), {"axes": (0, 2)}), ("irfftn", C, (2, 0, 3), {"axes": (0, 2)}),
    # repeated axes: one-dimensional transforms in turn
    ("fftn", C, (5, 6), {"axes": (0, 0)}), ("fftn", C, (5, 6), {"axes": (1, 0, 1), "s": (3, 4, 9)}),
    ("rfftn", R, (5, 6), {"axes": (1, 1), "s": (4, 7)}),
    ("irfftn", C, (5, 6), {"axes": (0, 1, 0), "s": (3, 7, 8)}),
]


def make(kind, shape, rng):
    x = rng.standard_normal(shape)
    return x + 1j * rng.standard_normal(shape) if kind == C else x


@pytest.mark.parametrize("name,kind,shape,kwargs", CASES)
def test_matches_numpy(name, kind, shape, kwargs, rng):
    x = make(kind, shape, rng)
    keep = x.copy()
    assert_same(getattr(vf, name)(x, **kwargs), getattr(np.fft, name)(x, **kwargs))
    assert np.array_equal(x, keep)


@pytest.mark.parametrize("data", [
    [1, 2, 3, 4], [[1.5, 2], [3, 4]], [True, False, True], [1 + 2j, 3, 4j],
    np.arange(6, dtype=np.int8), np.arange(6, dtype=np.uint64), np.arange(6, dtype=np.float16),
    np.arange(6, dtype=np.float32), np.arange(6, dtype=np.longdouble),
    np.arange(6, dtype=np.complex64) * 1j, np.arange(6, dtype=np.clongdouble),
    np.array([1, 2.5, 3j], dtype=object), np.array(["1", "2", "3"]),
], ids=repr)
@pytest.mark.parametrize("name", ["fft", "ifft", "rfft", "irfft", "hfft", "ihfft", "fftn",
                                  "rfftn", "irfftn"])
def test_inputs_convert_as_numpy(name, data):
    def call(module):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                result = getattr(module, name)(data)
            except Exception as e:
                result = e
        return result, [w.category for w in caught]

    (ours, ours_w), (theirs, theirs_w) = call(vf), call(np.fft)
    if isinstance(theirs, Exception):
        assert isinstance(ours, type(theirs)), ours
    else:
        assert_same(ours, theirs)
    assert ours_w == theirs_w


@pytest.mark.parametrize("name", ["fftn", "ifftn", "rfftn", "fft2"])
def test_nothing_to_transform_as_numpy(name):
    # numpy returns such input unconverted (0-d arrays, empty axes).
    for data, kwargs in ((np.array(5), {}), (np.arange(6.0).reshape(2, 3), {"axes": ()})):
        try:
            theirs = getattr(np.fft, name)(data, **kwargs)
        except Exception as e:
            with pytest.raises(type(e)):
                getattr(vf, name)(data, **kwargs)
        else:
            assert_same(getattr(vf, name)(data, **kwargs), theirs)


def layouts(rng):
    base = rng.standard_normal((12, 10, 8)) + 1j * rng.standard_normal((12, 10, 8))
    raw = np.zeros(base.nbytes + 8, np.uint8)
    unaligned = raw[1:1 + base.nbytes].view(np.complex128).reshape(base.shape)
    unaligned[...] = base
    pairs = np.empty(base.shape + (2,), np.complex128)
    pairs[..., 0] = base
    return {
        "transposed": base.transpose(2, 0, 1),
        "fortran": np.asfortranarray(base),
        "steps": base[::2, 1::3, ::-1],
        "negative": base[::-1, ::-2],
        "unaligned": unaligned,
        "interleaved": pairs[..., 0],
        # complex elements 24 bytes apart: not a whole number of elements
        "odd byte stride": np.lib.stride_tricks.as_strided(
            rng.standard_normal(200).view(np.complex128), shape=(33,), strides=(24,)),
        "broadcast": np.broadcast_to(base[0, 0], (3, 8)),
    }


@pytest.mark.parametrize("layout", ["transposed", "fortran", "steps", "negative", "unaligned",
                                    "interleaved", "odd byte stride", "broadcast"])
@pytest.mark.parametrize("name,axes", [("fft", 0), ("fft", -1), ("ifft", 0), ("fftn", None),
                                       ("fft2", (-2, -1)), ("rfft", -1), ("rfftn", None),
                                       ("irfftn", None), ("irfft", 0), ("hfft", -1)])
def test_layouts(layout, name, axes, rng):
    x = layouts(rng)[layout]
    if name.startswith(("rfft", "ihfft")):
        x = x.real  # a strided view of the same layout
    keep = x.copy()
    key = "axis" if name in ("fft", "ifft", "rfft", "irfft", "hfft") else "axes"
    if key == "axes" and axes is not None and x.ndim < 2:
        axes = (-1,)
    kwargs = {key: axes}
    assert_same(getattr(vf, name)(x, **kwargs), getattr(np.fft, name)(x, **kwargs))
    assert np.array_equal(x, keep)


# (function, arguments, keyword arguments, the word our message must contain)
ERRORS = [
    ("fft", ([1, 2, 3],), {"n": 0}, "n"), ("fft", ([1, 2, 3],), {"n": -1}, "n"),
    ("fft", ([1, 2, 3],), {"n": 2.0}, "n"), ("fft", ([1, 2, 3],), {"n": "2"}, "n"),
    ("fft", ([],), {}, "FFT data points"), ("ifft", ([],), {"norm": "ortho"}, "FFT data points"),
    ("fft", (np.zeros((3, 0)),), {}, "FFT data points"),
    ("fft", (5,), {}, "axis"), ("fft", ([1, 2, 3],), {"axis": 1}, "axis"),
    ("fft", ([1, 2, 3],), {"axis": -2}, "axis"), ("fft", ([1, 2, 3],), {"axis": 1.0}, "axis"),
    ("fft", ([1, 2, 3],), {"axis": None}, "axis"), ("fft", ([1, 2, 3],), {"norm": "bad"}, "norm"),
    ("ifft", ([1, 2],), {"norm": 1}, "norm"), ("fft", (["a", "b"],), {}, None),
    ("fft", ([1, [2, 3]],), {}, None), ("rfft", ([],), {}, "FFT data points"),
    ("irfft", ([1],), {}, "FFT data points"), ("irfft", ([],), {}, "FFT data points"),
    ("hfft", ([1],), {}, "FFT data points"), ("irfft", ([1, 2, 3],), {"n": 0}, "n"),
    ("ihfft", ([],), {}, "FFT data points"),
    ("fftn", (np.zeros((2, 3)),), {"s": (2, 4), "axes": (0,)}, "axes"),
    ("fftn", (np.zeros((2, 3)),), {"axes": (0, 2)}, "axis"),
    ("fftn", (np.zeros((2, 3)),), {"s": (0, 3)}, "s"),
    ("fftn", (np.zeros((2, 3)),), {"s": (5, 6, 7)}, "axis"),
    ("fftn", (np.zeros((2, 3)),), {"s": 3}, None), ("fftn", (np.zeros((2, 3)),), {"axes": 1}, None),
    ("fftn", (np.zeros((2, 3)),), {"axes": (0.5,)}, "axes"),
    ("fftn", (np.zeros((2, 3)),), {"s": (1.5,)}, "s"), ("fftn", ([],), {}, "FFT data points"),
    ("fft2", (np.zeros(3),), {}, "axis"), ("rfftn", (np.zeros((2, 3)),), {"axes": ()}, "axes"),
    ("irfftn", (np.zeros((2, 3)),), {"axes": ()}, "axes"),
    ("irfftn", (np.zeros((2, 1)),), {}, "FFT data points"),
    ("rfftn", (np.zeros((2, 3)),), {"s": (2, 0)}, "s"),
    ("irfft2", (np.zeros((2, 3)),), {"s": (0, 4)}, "s"),
    ("fftfreq", (0,), {}, None), ("fftfreq", (-1,), {}, None), ("fftfreq", (2.0,), {}, "n"),
    ("fftfreq", (4, 0), {}, None), ("rfftfreq", (2.5,), {}, "n"), ("rfftfreq", (0,), {}, None),
    ("fftshift", ([1, 2, 3],), {"axes": 5}, None), ("ifftshift", ([1, 2],), {"axes": (0, 1)}, None),
]


@pytest.mark.parametrize("name,args,kwargs,word", ERRORS, ids=lambda v: repr(v)[:40])
def test_errors_as_numpy(name, args, kwargs, word):
    with pytest.raises(Exception) as theirs:
        getattr(np.fft, name)(*args, **kwargs)
    with pytest.raises(theirs.type) as ours:
        getattr(vf, name)(*args, **kwargs)
    if word is not None:
        assert word in str(ours.value)


@pytest.mark.parametrize("kwargs", [{"workers": 0}, {"workers": -10**6}, {"workers": 1.5},
                                    {"planner": "guess"}])
def test_extra_arguments_refused(kwargs):
    with pytest.raises((ValueError, TypeError), match=next(iter(kwargs))):
        vf.fft(np.ones(8), **kwargs)


@pytest.mark.parametrize("call", [
    lambda f: f.fftfreq(9), lambda f: f.fftfreq(10, 0.5), lambda f: f.fftfreq(np.int64(7), 3),
    lambda f: f.fftfreq(4, np.float32(2)), lambda f: f.rfftfreq(9, np.pi), lambda f: f.rfftfreq(1),
    lambda f: f.fftshift(np.arange(9)), lambda f: f.ifftshift(np.arange(10).reshape(2, 5)),
    lambda f: f.fftshift(np.arange(12).reshape(3, 4), axes=1),
    lambda f: f.ifftshift([[1, 2, 3], [4, 5, 6]], axes=(0,)),
])
def test_helpers_as_numpy(call):
    ours, theirs = call(vf), call(np.fft)
    assert ours.dtype == theirs.dtype and np.array_equal(ours, theirs)


def test_public_api_and_signatures():
    assert sorted(vf.__all__) == sorted(np.fft.__all__)
    for name in np.fft.__all__:
        theirs = inspect.signature(getattr(np.fft, name)).parameters
        ours = inspect.signature(getattr(vf, name)).parameters
        positional = [(p.name, p.default, p.kind) for p in ours.values()
                      if p.kind != p.KEYWORD_ONLY]
        assert positional == [(p.name, p.default, p.kind) for p in theirs.values()], name
        if name.endswith(("fft", "fft2", "fftn")):
            extras = {p.name: p.default for p in ours.values() if p.kind == p.KEYWORD_ONLY}
            assert extras == {"workers": None, "planner": "estimate"}, name
