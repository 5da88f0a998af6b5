"""Discrete Fourier transforms with numpy.fft's interface, computed by vrex.

Every function takes the arguments of its numpy.fft namesake with the same
defaults and meaning, accepts what numpy.fft accepts, returns numpy.fft's
dtypes and raises numpy.fft's exception types. The dtypes follow the
installed NumPy: with NumPy 1.x every result is complex128 or float64 (the
work is done in double precision); with NumPy 2.x float16, float32 and
complex64 input is transformed in single precision and gives complex64 (and
float32 for irfft and hfft; float16 where numpy.fft keeps float16), all
other input double precision. Each transform also takes two keyword-only
arguments:

workers : int or None
    Threads to use, as in scipy.fft: None means 1, a negative value counts
    back from the number of CPUs (-1 all of them, -2 all but one, ...).
planner : "estimate", "quick" or "measure"
    "estimate" (the default) plans from the array layer's cost model of the
    codelets: nothing is timed, the same shape gets the same plan in every run,
    and the wisdom store is not changed. "quick" times a few candidate plans
    per line length for a few milliseconds each (tens of milliseconds per new
    length) and keeps the choice in the wisdom store; "measure" times every
    candidate plan (seconds per new length) and keeps the choice in the wisdom
    store (see vrex.export_wisdom and vrex.save_wisdom). With wisdom for a
    length, "quick" and "measure" plan it at once.

Transforms read their input in place through its strides whenever the array
layer can take them; inputs are never modified.

In addition to numpy.fft's functions, the discrete cosine and sine
transforms dct, idct, dst, idst, dctn, idctn, dstn and idstn take scipy.fft's
signatures, defaults, dtypes and exceptions; they are not part of numpy.fft,
so __all__ stays numpy.fft's list and `from vrex.fft import *` its names.

Memory: when memory runs out (the result, the working memory, or a plan that
the address space has no room for) a transform raises MemoryError, as numpy
does; arguments outside what vrex can do (such as a length above 2**31 - 1)
raise ValueError. Only memory that runs out inside the core's own planning or
execution after vrex has checked that there is room (because another thread
or program took it in the meantime) still ends the process, with "vrex:
vrex_malloc: out of memory" on standard error.

Threads and processes: any number of Python threads may transform at once
(the GIL is released); a transform whose plan is cached never waits for
another thread's planning. Children of fork() (multiprocessing's default on
Linux) transform with threads of their own.
"""

import operator as _operator
import os as _os
from math import sqrt as _sqrt

import numpy as _np

from . import _vrex

__all__ = ['fft', 'ifft', 'rfft', 'irfft', 'hfft', 'ihfft', 'rfftn', 'irfftn', 'rfft2', 'irfft2',
           'fft2', 'ifft2', 'fftn', 'ifftn', 'fftshift', 'ifftshift', 'fftfreq', 'rfftfreq']

try:
    _AxisError = _np.exceptions.AxisError
except AttributeError:
    _AxisError = _np.AxisError

_ndarray = _np.ndarray
_empty = _np.empty
_complex = _np.dtype(_np.complex128)
_real = _np.dtype(_np.float64)
_complex_single = _np.dtype(_np.complex64)
_real_single = _np.dtype(_np.float32)
_half = _np.dtype(_np.float16)
# numpy.fft keeps single precision (float16, float32 and complex64 input
# give complex64 and float32 results) from NumPy 2.0 on.
_numpy_single = int(_np.__version__.split(".")[0]) >= 2
_ncpu = _os.cpu_count() or 1
_c2c = _vrex.c2c
_r2c = _vrex.r2c
_c2r = _vrex.c2r
_fast = _vrex.fast_1d
_MEASURE = _vrex.BY_MEASUREMENT | _vrex.CONSULT_WISDOM
_QUICK = _vrex.QUICK | _vrex.CONSULT_WISDOM


# ---- Argument handling ------------------------------------------------------

def _flags(planner):
    if planner == "estimate":
        return 0
    if planner == "measure":
        return _MEASURE
    if planner == "quick":
        return _QUICK
    raise ValueError(
        f'Invalid planner value {planner!r}; should be "estimate", "quick" or "measure".')


def _threads(workers):
    """The thread count for `workers` (scipy.fft's convention)."""
    if workers is None:
        return 1
    try:
        w = _operator.index(workers)
    except TypeError:
        raise TypeError(
            f"workers must be an integer or None, not {type(workers).__name__}") from None
    if w > 0:
        return min(w, 1 << 20)  # "at most w threads": any larger count means the same
    if w == 0:
        raise ValueError("workers must not be zero")
    if w < -_ncpu:
        raise ValueError(f"workers value out of range; got {w}, must not be less than {-_ncpu}")
    return _ncpu + 1 + w


def _norm_factor(norm, n, forward):
    """The factor numpy.fft's `norm` gives a transform of n points."""
    if norm is None or norm == "backward":
        return 1.0 if forward else 1.0 / n
    if norm == "ortho":
        return 1.0 / _sqrt(n)
    if norm == "forward":
        return 1.0 / n if forward else 1.0
    raise ValueError(f'Invalid norm value {norm}; should be "backward","ortho" or "forward".')


def _axis(axis, ndim, name="axis"):
    try:
        ax = _operator.index(axis)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(axis).__name__}") from None
    if ax < -ndim or ax >= ndim:
        raise _AxisError(ax, ndim)
    return ax + ndim if ax < 0 else ax


def _points(n, default, name="n"):
    """The transform length: `n`, or `default` when n is None; at least 1."""
    if n is None:
        n = default
    else:
        try:
            n = _operator.index(n)
        except TypeError:
            raise TypeError(f"{name} must be an integer or None, not {type(n).__name__}") from None
    if n < 1:
        raise ValueError(f"Invalid number of FFT data points ({n}) specified; "
                         f"{name} must be at least 1.")
    return n


def _types(a, single):
    """The complex and real dtypes a transform of the ndarray `a` works in and
    returns: complex64 and float32 when `single` (the caller's rule keeps
    single precision) and `a` is float16, float32 or complex64 data (of
    either byte order), else complex128 and float64."""
    if single and a.dtype.char in "efF":
        return _complex_single, _real_single
    return _complex, _real


def _as_complex(a, dtype=_complex):
    if type(a) is not _ndarray:
        a = _np.asarray(a)
    if a.dtype is not dtype and a.dtype != dtype:
        a = a.astype(dtype)
    return a


def _as_real(a, dtype=_real):
    """Real data of `a` in `dtype`; complex input loses its imaginary part
    with numpy's ComplexWarning, as numpy.fft does."""
    if type(a) is not _ndarray:
        a = _np.asarray(a)
    if a.dtype is not dtype and a.dtype != dtype:
        a = a.astype(dtype)
    return a


def _fit(a, ax, n):
    """`a` cropped (a view) or zero-padded (a copy) to n along axis ax."""
    m = a.shape[ax]
    if n == m:
        return a
    index = [slice(None)] * a.ndim
    if n < m:
        index[ax] = slice(0, n)
        return a[tuple(index)]
    shape = list(a.shape)
    shape[ax] = n
    z = _np.zeros(shape, a.dtype)
    index[ax] = slice(0, m)
    z[tuple(index)] = a
    return z


# ---- Execution ----------------------------------------------------------------

def _run(kernel, a, out, axes, *args):
    if out.size and not kernel(a, out, axes, *args):
        # Strides that are not whole elements, or unaligned data: a copy
        # (always aligned and contiguous) can be passed.
        kernel(_np.array(a, order="C"), out, axes, *args)
    return out


if not _vrex.single:
    # Built without the single-precision layer: single-precision data are
    # transformed in double precision and rounded once into `out`.
    _run_in_layer = _run
    _wide = {_complex_single: _complex, _real_single: _real}

    def _run(kernel, a, out, axes, *args):
        if out.dtype not in _wide:
            return _run_in_layer(kernel, a, out, axes, *args)
        wide = _run_in_layer(kernel, a.astype(_wide.get(a.dtype, a.dtype)),
                             _empty(out.shape, _wide[out.dtype]), axes, *args)
        out[...] = wide
        return out


# The one-dimensional paths check their common arguments inline: at small
# sizes the time of a call is mostly spent here.

def _axis_1d(a, axis):
    ndim = a.ndim
    if type(axis) is int and -ndim <= axis < ndim:
        return axis + ndim if axis < 0 else axis
    return _axis(axis, ndim)


def _settings(norm, n, forward, workers, planner):
    scale = (1.0 if forward else 1.0 / n) if norm is None else _norm_factor(norm, n, forward)
    flags = 0 if planner == "estimate" else _flags(planner)
    return scale, flags, 1 if workers is None else _threads(workers)


def _complex_1d(a, n, axis, norm, forward, workers, planner, single):
    if type(a) is not _ndarray:
        a = _np.asarray(a)
    ax = _axis_1d(a, axis)
    m = a.shape[ax]
    n = m if n is None and m > 0 else _points(n, m)
    if n != m:
        # Cropped or padded before the conversion, in the input's own dtype,
        # as numpy does (it matters for data converted element by element).
        a = _fit(a, ax, n)
    ctype = _types(a, single)[0]
    if a.dtype is not ctype:
        a = _as_complex(a, ctype)
    out = _empty(a.shape, ctype)
    if out.size:
        scale, flags, nthreads = _settings(norm, n, forward, workers, planner)
        _run(_c2c, a, out, (ax,), forward, scale, flags, nthreads)
    return out


def _r2c_1d(a, n, axis, norm, norm_forward, workers, planner, single):
    if type(a) is not _ndarray:
        a = _np.asarray(a)
    ax = _axis_1d(a, axis)
    m = a.shape[ax]
    n = m if n is None and m > 0 else _points(n, m)
    if n != m:
        a = _fit(a, ax, n)
    ctype, rtype = _types(a, single)
    if a.dtype is not rtype:
        a = _as_real(a, rtype)
    shape = list(a.shape)
    shape[ax] = n // 2 + 1
    out = _empty(shape, ctype)
    if out.size:
        scale, flags, nthreads = _settings(norm, n, norm_forward, workers, planner)
        _run(_r2c, a, out, (ax,), scale, flags, nthreads)
    return out


def _c2r_1d(a, n, axis, norm, norm_forward, workers, planner, single, conjugate=False):
    if type(a) is not _ndarray:
        a = _np.asarray(a)
    ax = _axis_1d(a, axis)
    m = a.shape[ax]
    n = _points(n, 2 * (m - 1))
    half = n // 2 + 1
    ctype, rtype = _types(a, single)
    half_input = single and a.dtype.char == "e"
    # Only the first n//2+1 inputs are used; numpy pads non-numeric data to n
    # in their own dtype before converting them, and so fails where padding
    # cannot convert.
    if a.dtype is ctype:
        a = _fit(a, ax, half)
    else:
        a = _fit(a, ax, half if a.dtype.kind in "biufc" else n)
    if conjugate:
        a = _np.conjugate(a)
    if a.dtype is not ctype:
        a = _fit(_as_complex(a, ctype), ax, half)
    shape = list(a.shape)
    shape[ax] = n
    out = _empty(shape, rtype)
    if out.size:
        scale, flags, nthreads = _settings(norm, n, norm_forward, workers, planner)
        _run(_c2r, a, out, (ax,), scale, flags, nthreads)
    # numpy.fft's real output has the real dtype of its input (float16 stays).
    return out.astype(_half) if half_input else out


def _cook_nd(a, s, axes, invreal=False):
    """Axes (normalised) and lengths of an n-dimensional transform, as numpy
    reads `s` and `axes`; lengths of None stay None (the default length)."""
    ndim = a.ndim
    if s is None:
        if axes is None:
            axes = list(range(ndim))
        else:
            axes = [_axis(x, ndim, "axes") for x in axes]
        s = [a.shape[x] for x in axes]
        if invreal and axes:
            s[-1] = None
    else:
        s = list(s)
        if axes is None:
            axes = [_axis(x, ndim, "axes") for x in range(-len(s), 0)]
        else:
            axes = [_axis(x, ndim, "axes") for x in axes]
        if len(s) != len(axes):
            raise ValueError(f"Shape and axes have different lengths: s has {len(s)} entries, "
                             f"axes has {len(axes)}.")
    if invreal and not axes:
        raise IndexError("irfftn needs at least one axis to transform; axes is empty")
    return s, axes


def _lengths(a, s, axes):
    return [_points(s[ii], a.shape[ax], "s") for ii, ax in enumerate(axes)]


def _product(lengths):
    total = 1
    for n in lengths:
        total *= n
    return total


def _complex_nd(a, s, axes, norm, forward, workers, planner, single):
    a = _np.asarray(a)
    s, axes = _cook_nd(a, s, axes)
    if not axes:
        # Nothing to transform: numpy returns the input unconverted.
        return a.copy()
    if len(set(axes)) != len(axes):
        # Repeated axes: numpy applies one-dimensional transforms in turn,
        # the last listed axis first.
        for ii in reversed(range(len(axes))):
            a = _complex_1d(a, s[ii], axes[ii], norm, forward, workers, planner, single)
        return a
    lengths = _lengths(a, s, axes)
    ctype = _types(a, single)[0]
    # numpy converts the data once it has fitted the axis it transforms
    # first, the last listed one.
    a = _as_complex(_fit(a, axes[-1], lengths[-1]), ctype)
    for ax, n in zip(axes, lengths):
        a = _fit(a, ax, n)
    out = _empty(a.shape, ctype)
    return _run(_c2c, a, out, tuple(axes), forward,
                _norm_factor(norm, _product(lengths), forward), _flags(planner),
                _threads(workers))


def _rfftn(a, s, axes, norm, workers, planner, single):
    a = _np.asarray(a)
    s, axes = _cook_nd(a, s, axes)
    if not axes:
        raise IndexError("rfftn needs at least one axis to transform; axes is empty")
    if len(set(axes)) != len(axes):
        a = _one_d(2, a, s[-1], axes[-1], norm, workers, planner, single)
        for ii in reversed(range(len(axes) - 1)):
            a = _complex_1d(a, s[ii], axes[ii], norm, True, workers, planner, single)
        return a
    lengths = _lengths(a, s, axes)
    ctype, rtype = _types(a, single)
    a = _as_real(_fit(a, axes[-1], lengths[-1]), rtype)
    for ax, n in zip(axes, lengths):
        a = _fit(a, ax, n)
    shape = list(a.shape)
    shape[axes[-1]] = shape[axes[-1]] // 2 + 1
    out = _empty(shape, ctype)
    return _run(_r2c, a, out, tuple(axes), _norm_factor(norm, _product(lengths), True),
                _flags(planner), _threads(workers))


def _irfftn(a, s, axes, norm, workers, planner, single):
    a = _np.asarray(a)
    s, axes = _cook_nd(a, s, axes, invreal=True)
    if len(set(axes)) != len(axes):
        for ii in range(len(axes) - 1):
            a = _complex_1d(a, s[ii], axes[ii], norm, False, workers, planner, single)
        return _one_d(3, a, s[-1], axes[-1], norm, workers, planner, single)
    lengths = _lengths(a, s[:-1], axes[:-1])
    last = axes[-1]
    n = _points(s[-1], 2 * (a.shape[last] - 1), "s")
    half = n // 2 + 1
    # numpy transforms the first listed axis first (the last one alone:
    # padded to n, see _c2r_1d) and converts the data once it is fitted.
    ctype, rtype = _types(a, single)
    # With one axis, numpy's irfft gives float16 input a float16 result.
    half_input = single and len(axes) == 1 and a.dtype.char == "e"
    if len(axes) > 1:
        a = _fit(a, axes[0], lengths[0])
    else:
        a = _fit(a, last, half if a.dtype.kind in "biufc" else n)
    a = _as_complex(a, ctype)
    for ax, m in zip(axes[:-1], lengths):
        a = _fit(a, ax, m)
    a = _fit(a, last, half)
    shape = list(a.shape)
    shape[last] = n
    out = _empty(shape, rtype)
    _run(_c2r, a, out, tuple(axes), _norm_factor(norm, _product(lengths) * n, False),
         _flags(planner), _threads(workers))
    return out.astype(_half) if half_input else out


# ---- One-dimensional transforms -------------------------------------------------

def _one_d(op, a, n, axis, norm, workers, planner, single):
    """fft (0), ifft (1), rfft (2), irfft (3), hfft (4) or ihfft (5) of `a`,
    in single precision for single-precision input when `single`."""
    if op < 4:
        out = _fast(a, n, axis, norm, op, workers, planner, single)
        if out is not None:
            return out
        if op < 2:
            return _complex_1d(a, n, axis, norm, op == 0, workers, planner, single)
        if op == 2:
            return _r2c_1d(a, n, axis, norm, True, workers, planner, single)
        return _c2r_1d(a, n, axis, norm, False, workers, planner, single)
    if op == 4:
        # The transform of the Hermitian signal x equals the backward real
        # transform of conj(x), with the forward transform's normalisation.
        return _c2r_1d(a, n, axis, norm, True, workers, planner, single, conjugate=True)
    out = _r2c_1d(a, n, axis, norm, False, workers, planner, single)
    return _np.conjugate(out, out=out)


def fft(a, n=None, axis=-1, norm=None, *, workers=None, planner="estimate"):
    """One-dimensional discrete Fourier transform (as numpy.fft.fft)."""
    out = _fast(a, n, axis, norm, 0, workers, planner, _numpy_single)
    if out is None:
        return _complex_1d(a, n, axis, norm, True, workers, planner, _numpy_single)
    return out


def ifft(a, n=None, axis=-1, norm=None, *, workers=None, planner="estimate"):
    """One-dimensional inverse discrete Fourier transform (as numpy.fft.ifft)."""
    out = _fast(a, n, axis, norm, 1, workers, planner, _numpy_single)
    if out is None:
        return _complex_1d(a, n, axis, norm, False, workers, planner, _numpy_single)
    return out


def rfft(a, n=None, axis=-1, norm=None, *, workers=None, planner="estimate"):
    """One-dimensional transform of real input: n//2+1 outputs (as numpy.fft.rfft)."""
    out = _fast(a, n, axis, norm, 2, workers, planner, _numpy_single)
    if out is None:
        return _r2c_1d(a, n, axis, norm, True, workers, planner, _numpy_single)
    return out


def irfft(a, n=None, axis=-1, norm=None, *, workers=None, planner="estimate"):
    """Inverse of rfft: n real outputs, n = 2*(m-1) by default (as numpy.fft.irfft)."""
    out = _fast(a, n, axis, norm, 3, workers, planner, _numpy_single)
    if out is None:
        return _c2r_1d(a, n, axis, norm, False, workers, planner, _numpy_single)
    return out


def hfft(a, n=None, axis=-1, norm=None, *, workers=None, planner="estimate"):
    """Transform of a Hermitian-symmetric signal given by its first half: a real
    spectrum (as numpy.fft.hfft)."""
    return _one_d(4, a, n, axis, norm, workers, planner, _numpy_single)


def ihfft(a, n=None, axis=-1, norm=None, *, workers=None, planner="estimate"):
    """Inverse of hfft: n//2+1 complex outputs of a real signal (as numpy.fft.ihfft)."""
    return _one_d(5, a, n, axis, norm, workers, planner, _numpy_single)


# ---- Multi-dimensional transforms ------------------------------------------------

def fftn(a, s=None, axes=None, norm=None, *, workers=None, planner="estimate"):
    """N-dimensional discrete Fourier transform (as numpy.fft.fftn)."""
    return _complex_nd(a, s, axes, norm, True, workers, planner, _numpy_single)


def ifftn(a, s=None, axes=None, norm=None, *, workers=None, planner="estimate"):
    """N-dimensional inverse discrete Fourier transform (as numpy.fft.ifftn)."""
    return _complex_nd(a, s, axes, norm, False, workers, planner, _numpy_single)


def fft2(a, s=None, axes=(-2, -1), norm=None, *, workers=None, planner="estimate"):
    """Two-dimensional discrete Fourier transform (as numpy.fft.fft2)."""
    return _complex_nd(a, s, axes, norm, True, workers, planner, _numpy_single)


def ifft2(a, s=None, axes=(-2, -1), norm=None, *, workers=None, planner="estimate"):
    """Two-dimensional inverse discrete Fourier transform (as numpy.fft.ifft2)."""
    return _complex_nd(a, s, axes, norm, False, workers, planner, _numpy_single)


def rfftn(a, s=None, axes=None, norm=None, *, workers=None, planner="estimate"):
    """N-dimensional transform of real input (as numpy.fft.rfftn)."""
    return _rfftn(a, s, axes, norm, workers, planner, _numpy_single)


def irfftn(a, s=None, axes=None, norm=None, *, workers=None, planner="estimate"):
    """Inverse of rfftn (as numpy.fft.irfftn)."""
    return _irfftn(a, s, axes, norm, workers, planner, _numpy_single)


def rfft2(a, s=None, axes=(-2, -1), norm=None, *, workers=None, planner="estimate"):
    """Two-dimensional transform of real input (as numpy.fft.rfft2)."""
    return _rfftn(a, s, axes, norm, workers, planner, _numpy_single)


def irfft2(a, s=None, axes=(-2, -1), norm=None, *, workers=None, planner="estimate"):
    """Inverse of rfft2 (as numpy.fft.irfft2)."""
    return _irfftn(a, s, axes, norm, workers, planner, _numpy_single)


# ---- Frequencies and shifts -------------------------------------------------------

_integer_types = (int, _np.integer)


def fftfreq(n, d=1.0):
    """Sample frequencies of an n-point transform with sample spacing d:
    [0, 1, ..., (n-1)//2, -(n//2), ..., -1] / (d*n)."""
    if not isinstance(n, _integer_types):
        raise ValueError("n should be an integer")
    val = 1.0 / (n * d)
    results = _empty(n, int)
    positive = (n - 1) // 2 + 1
    results[:positive] = _np.arange(0, positive, dtype=int)
    results[positive:] = _np.arange(-(n // 2), 0, dtype=int)
    return results * val


def rfftfreq(n, d=1.0):
    """Sample frequencies of rfft's n//2+1 outputs: [0, 1, ..., n//2] / (d*n)."""
    if not isinstance(n, _integer_types):
        raise ValueError("n should be an integer")
    val = 1.0 / (n * d)
    return _np.arange(0, n // 2 + 1, dtype=int) * val


def _shift(x, axes, sign):
    x = _np.asarray(x)
    if axes is None:
        axes = tuple(range(x.ndim))
        shift = [sign * (dim // 2) for dim in x.shape]
    elif isinstance(axes, _integer_types):
        shift = sign * (x.shape[axes] // 2)
    else:
        shift = [sign * (x.shape[ax] // 2) for ax in axes]
    return _np.roll(x, shift, axes)


def fftshift(x, axes=None):
    """Moves the zero-frequency term to the centre along `axes` (all by default)."""
    return _shift(x, axes, 1)


def ifftshift(x, axes=None):
    """The inverse of fftshift (they differ for odd lengths)."""
    return _shift(x, axes, -1)


# ---- Discrete cosine and sine transforms (scipy.fft's interface) ------------------

from ._r2r import dct, idct, dst, idst, dctn, idctn, dstn, idstn  # noqa: E402
