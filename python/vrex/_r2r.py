"""The discrete cosine and sine transforms with scipy.fft's interface:
dct, idct, dst, idst, dctn, idctn, dstn, idstn (re-exported by vrex.fft).

Each takes scipy.fft's arguments with the same defaults and meaning (type 1
to 4, `n` or `s` to crop or zero-pad, `axis` or `axes`, `norm` "backward",
"ortho" or "forward", `overwrite_x`, `workers`, `orthogonalize`), raises
scipy.fft's exception types and returns its dtypes: float32 for float16 and
float32 input, complex64 for complex64 (the real and imaginary parts are
transformed separately), complex128 for other complex input, float64 for
everything else. The work is done by the array layers' real-to-real
transforms, in single precision for float16, float32 and complex64 input
and in double precision for everything else (long double input too, which
comes back as float64); the input is never modified.
"""

import operator as _operator
from math import sqrt as _sqrt

import numpy as _np

from . import _vrex
from .fft import _fit, _flags, _run, _threads

__all__ = ['dct', 'idct', 'dst', 'idst', 'dctn', 'idctn', 'dstn', 'idstn']

_kernel = _vrex.r2r
_fast = _vrex.fast_r2r
_real = _np.dtype(_np.float64)
_real_single = _np.dtype(_np.float32)
_norms = (None, "backward", "ortho", "forward")
_root2 = _sqrt(2.0)

# The layer's kinds: DCT-I ... DCT-IV are 1 ... 4, DST-I ... DST-IV 5 ... 8.
# The inverse of type 2 is type 3 and the other way round; types 1 and 4 are
# their own inverses.
_inverse_type = {1: 1, 2: 3, 3: 2, 4: 4}


def _kind(type, sine, inverse):
    if isinstance(type, float):
        raise TypeError(f"type must be an integer, not {type!r}")
    if type not in (1, 2, 3, 4):
        raise ValueError("invalid DST type" if sine else "invalid DCT type")
    t = _inverse_type[type] if inverse else type
    return t + 4 if sine else t


def _logical_size(kind, n):
    """N of the normalisations: 2(n-1) for DCT-I, 2(n+1) for DST-I, else 2n."""
    if kind == 1:
        return 2 * (n - 1)
    if kind == 5:
        return 2 * (n + 1)
    return 2 * n


def _length(n):
    try:
        n = _operator.index(n)
    except TypeError:
        raise TypeError("slice indices must be integers or None or have an __index__ "
                        "method") from None
    return n


def _axes_1d(x, n, axis):
    ndim = x.ndim
    try:
        ax = _operator.index(axis)
    except TypeError:
        raise TypeError(f"tuple indices must be integers or slices, not "
                        f"{type(axis).__name__}") from None
    if not -ndim <= ax < ndim:
        raise IndexError("tuple index out of range")
    ax %= ndim
    length = x.shape[ax] if n is None else _length(n)
    if length < 1:
        raise ValueError(f"invalid number of data points ({length}) specified")
    return [length], [ax]


def _axes_nd(x, s, axes):
    """scipy.fft's reading of `s` and `axes` for the n-dimensional transforms."""
    ndim = x.ndim
    if s is not None and _np.ndim(s) == 0:
        s = [s]
    if axes is not None and _np.ndim(axes) == 0:
        axes = [axes]
    if axes is not None:
        axes = [_operator.index(a) for a in axes]
        if any(a < -ndim or a >= ndim for a in axes):
            raise ValueError("axes exceeds dimensionality of input")
        axes = [a % ndim for a in axes]
        if len(set(axes)) != len(axes):
            raise ValueError("all axes must be unique")
    if s is not None:
        try:
            s = [_operator.index(v) for v in s]
        except TypeError:
            raise ValueError("shape must be a scalar or iterable of integers") from None
        if axes is None:
            if len(s) > ndim:
                raise ValueError("shape requires more axes than are present")
            axes = list(range(ndim - len(s), ndim))
        elif len(s) != len(axes):
            raise ValueError("when given, axes and shape arguments have to be of the same "
                             "length")
        if any(v < 1 for v in s):
            raise ValueError(f"invalid number of data points ({s}) specified")
    else:
        if axes is None:
            axes = list(range(ndim))
        s = [x.shape[a] for a in axes]
        if any(v < 1 for v in s):
            raise ValueError(f"invalid number of data points ({s}) specified")
    return s, axes


def _scale(kinds, lengths, norm, inverse):
    if norm not in _norms:
        raise ValueError(f'Invalid norm value {norm!r}, should be "backward", "ortho" or '
                         f'"forward"')
    size = 1
    for k, n in zip(kinds, lengths):
        size *= _logical_size(k, n)
    if norm == "ortho":
        return 1.0 / _sqrt(size)
    if (norm == "forward") != inverse:
        return 1.0 / size
    return 1.0


def _edges(kind, n):
    """The input and output elements an orthogonalized transform of `kind`
    scales: (input index, factor) and (output index, factor) lists."""
    if kind == 1:
        return [(0, _root2), (n - 1, _root2)], [(0, 1 / _root2), (n - 1, 1 / _root2)]
    if kind == 2:
        return [], [(0, 1 / _root2)]
    if kind == 3:
        return [(0, _root2)], []
    # DST-II and DST-III: the first element, as scipy.fft documents and does
    # (the DST's own orthonormal form would take the last one).
    if kind == 6:
        return [], [(0, 1 / _root2)]
    if kind == 7:
        return [(0, _root2)], []
    return [], []


def _apply(a, axis, edges):
    index = [slice(None)] * a.ndim
    for i, f in edges:
        index[axis] = i
        a[tuple(index)] *= f


def _transform(x, type, s, axes, norm, workers, orthogonalize, sine, inverse, one_axis):
    kind = _kind(type, sine, inverse)
    x = _np.asarray(x)
    if one_axis:
        lengths, axes = _axes_1d(x, s, axes)
    else:
        lengths, axes = _axes_nd(x, s, axes)
    if kind == 1 and any(n < 2 for n in lengths):
        raise RuntimeError("zero-length FFT requested")
    scale = _scale([kind] * len(axes), lengths, norm, inverse)
    nthreads = _threads(workers)
    if orthogonalize is None:
        orthogonalize = norm == "ortho"
    # float16, float32 and complex64 data in single precision (scipy's
    # dtypes), everything else in double.
    real = _real_single if x.dtype.char in "efF" else _real
    if x.dtype.kind == "c":
        parts = [_real_transform(p, kind, lengths, axes, scale, nthreads, orthogonalize, real)
                 for p in (x.real, x.imag)]
        out = _np.empty(parts[0].shape, _np.complex64 if real is _real_single else _np.complex128)
        out.real = parts[0]
        out.imag = parts[1]
        return out
    return _real_transform(x, kind, lengths, axes, scale, nthreads, orthogonalize, real)


def _real_transform(a, kind, lengths, axes, scale, nthreads, orthogonalize, real):
    for ax, n in zip(axes, lengths):
        a = _fit(a, ax, n)
    pre = []
    post = []
    if orthogonalize:
        for ax, n in zip(axes, lengths):
            i, o = _edges(kind, n)
            if i:
                pre.append((ax, i))
            if o:
                post.append((ax, o))
    if pre:
        a = _np.array(a, dtype=real)  # a copy: the input is never modified
        for ax, edges in pre:
            _apply(a, ax, edges)
    elif type(a) is not _np.ndarray or a.dtype != real:
        a = _np.asarray(a, dtype=real)
    out = _np.empty(a.shape, real)
    if axes:
        _run(_kernel, a, out, tuple(axes), (kind,) * len(axes), scale, 0, nthreads)
    else:
        out[...] = a
    for ax, edges in post:
        _apply(out, ax, edges)
    return out


def dct(x, type=2, n=None, axis=-1, norm=None, overwrite_x=False, workers=None,
        orthogonalize=None):
    """Discrete cosine transform of type 1, 2, 3 or 4 along `axis` (as scipy.fft.dct).

    Type 2 (the default): y[k] = 2 sum_j x[j] cos(pi k (2j+1) / 2N) for
    norm="backward"; "ortho" scales by 1/sqrt(2N) and, with orthogonalize
    (its default then), y[0] by 1/sqrt(2) more; "forward" by 1/(2N)."""
    out = _fast(x, type, n, axis, norm, workers, orthogonalize, 0)
    if out is not None:
        return out
    return _transform(x, type, n, axis, norm, workers, orthogonalize, False, False, True)


def idct(x, type=2, n=None, axis=-1, norm=None, overwrite_x=False, workers=None,
         orthogonalize=None):
    """Inverse of dct of the same type (as scipy.fft.idct): the DCT of the
    inverse type (3 for 2, 2 for 3), divided by 2N for norm="backward"."""
    out = _fast(x, type, n, axis, norm, workers, orthogonalize, 1)
    if out is not None:
        return out
    return _transform(x, type, n, axis, norm, workers, orthogonalize, False, True, True)


def dst(x, type=2, n=None, axis=-1, norm=None, overwrite_x=False, workers=None,
        orthogonalize=None):
    """Discrete sine transform of type 1, 2, 3 or 4 along `axis` (as scipy.fft.dst).

    Type 2 (the default): y[k] = 2 sum_j x[j] sin(pi (k+1) (2j+1) / 2N)."""
    out = _fast(x, type, n, axis, norm, workers, orthogonalize, 2)
    if out is not None:
        return out
    return _transform(x, type, n, axis, norm, workers, orthogonalize, True, False, True)


def idst(x, type=2, n=None, axis=-1, norm=None, overwrite_x=False, workers=None,
         orthogonalize=None):
    """Inverse of dst of the same type (as scipy.fft.idst)."""
    out = _fast(x, type, n, axis, norm, workers, orthogonalize, 3)
    if out is not None:
        return out
    return _transform(x, type, n, axis, norm, workers, orthogonalize, True, True, True)


def dctn(x, type=2, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *,
         orthogonalize=None):
    """Multidimensional discrete cosine transform along `axes` (as scipy.fft.dctn)."""
    return _transform(x, type, s, axes, norm, workers, orthogonalize, False, False, False)


def idctn(x, type=2, s=None, axes=None, norm=None, overwrite_x=False, workers=None,
          orthogonalize=None):
    """Inverse of dctn (as scipy.fft.idctn)."""
    return _transform(x, type, s, axes, norm, workers, orthogonalize, False, True, False)


def dstn(x, type=2, s=None, axes=None, norm=None, overwrite_x=False, workers=None,
         orthogonalize=None):
    """Multidimensional discrete sine transform along `axes` (as scipy.fft.dstn)."""
    return _transform(x, type, s, axes, norm, workers, orthogonalize, True, False, False)


def idstn(x, type=2, s=None, axes=None, norm=None, overwrite_x=False, workers=None,
          orthogonalize=None):
    """Inverse of dstn (as scipy.fft.idstn)."""
    return _transform(x, type, s, axes, norm, workers, orthogonalize, True, True, False)
