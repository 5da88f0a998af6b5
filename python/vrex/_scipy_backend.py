"""A scipy.fft backend computed by vrex.

    import scipy.fft
    import vrex
    with scipy.fft.set_backend(vrex.scipy_backend):
        y = scipy.fft.fft(x, workers=4)

The backend serves the complex, real and Hermitian transforms (fft ... ihfftn)
and the discrete cosine and sine transforms (dct, idct, dst, idst, dctn,
idctn, dstn, idstn) with scipy.fft's semantics: float32 and complex64 input
is transformed in single precision and gives complex64 and float32 results,
float16 input is computed as float32 (as scipy does), every other input in
double precision; `workers=None` means scipy.fft's current default
(set_workers), `overwrite_x` permits but never causes overwriting. Everything
else it declines, and scipy computes it itself: the other functions (fht,
...), long double data, a precomputed `plan`, and every call whose arguments
scipy would refuse, so that scipy raises its own error.
"""

import operator as _operator
import os as _os

import numpy as _np

from . import fft as _fft

__all__ = ['backend']

_ncpu = _os.cpu_count() or 1
_norms = (None, "backward", "ortho", "forward")


class _Declined(Exception):
    """Raised inside a handler when scipy should compute the call itself."""


def _integer(value):
    if isinstance(value, (bool, _np.bool_)):
        raise _Declined
    try:
        return _operator.index(value)
    except TypeError:
        raise _Declined from None


def _workers(workers):
    if workers is None:
        import scipy.fft
        return scipy.fft.get_workers()
    w = _integer(workers)
    if w == 0 or w < -_ncpu:
        raise _Declined
    return w


def _input(x, real):
    """x as an ndarray of a kind vrex serves; float16 data as float32, in
    which scipy computes them."""
    x = _np.asarray(x)
    kind = x.dtype.kind
    if x.ndim == 0 or kind not in "biufc":
        raise _Declined
    if kind == "c":
        if real or x.dtype not in (_np.complex64, _np.complex128):
            raise _Declined
        return x
    if kind == "f" and x.dtype not in (_np.float16, _np.float32, _np.float64):
        raise _Declined
    return x.astype(_np.float32) if x.dtype == _np.float16 else x


def _axis(axis, ndim):
    ax = _integer(axis)
    if not -ndim <= ax < ndim:
        raise _Declined
    return ax


def _length(n):
    if n is None:
        return None
    n = _integer(n)
    if n < 1:
        raise _Declined
    return n


def _shape_axes(x, s, axes, invreal=False):
    """scipy's reading of `s` and `axes`: unique axes, integer lengths."""
    ndim = x.ndim
    if axes is not None:
        try:
            axes = [_axis(a, ndim) for a in axes]
        except TypeError:
            raise _Declined from None
        axes = [a % ndim for a in axes]
        if not axes or len(set(axes)) != len(axes):
            raise _Declined
    if s is not None:
        try:
            s = [_length(n) for n in s]
        except TypeError:
            raise _Declined from None
        if None in s or not s:
            raise _Declined
        if axes is None:
            if len(s) > ndim:
                raise _Declined
            axes = list(range(ndim - len(s), ndim))
        elif len(s) != len(axes):
            raise _Declined
    elif axes is None:
        axes = list(range(ndim))
    if invreal and s is not None and s[-1] is not None and s[-1] < 1:
        raise _Declined
    return s, axes


def _common(norm, overwrite_x, workers, plan):
    if plan is not None or norm not in _norms:
        raise _Declined
    return _workers(workers)


# vrex.fft's one-dimensional transforms by their number (see fft._one_d);
# irfft and hfft need at least 2 inputs when n is not given.
_FFT, _IFFT, _RFFT, _IRFFT, _HFFT, _IHFFT = range(6)


def _one_dimensional(op, real_input):
    def handler(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
        w = _common(norm, overwrite_x, workers, plan)
        x = _input(x, real_input)
        ax = _axis(axis, x.ndim)
        n = _length(n)
        if n is None and x.shape[ax] < (2 if op in (_IRFFT, _HFFT) else 1):
            raise _Declined
        return _fft._one_d(op, x, n, ax, norm, w, "estimate", True)
    return handler


def _n_dimensional(transform, real_input, invreal=False, default_axes=None):
    def handler(x, s=None, axes=default_axes, norm=None, overwrite_x=False, workers=None, *,
                plan=None):
        w = _common(norm, overwrite_x, workers, plan)
        x = _input(x, real_input)
        s, axes = _shape_axes(x, s, axes, invreal)
        if s is None:
            lengths = [x.shape[a] for a in axes]
            if invreal:
                lengths[-1] = 2 * (lengths[-1] - 1)
            if min(lengths) < 1:
                raise _Declined
        return transform(x, s, axes, norm, w)
    return handler


def _fftn(x, s, axes, norm, workers):
    return _fft._complex_nd(x, s, axes, norm, True, workers, "estimate", True)


def _ifftn(x, s, axes, norm, workers):
    return _fft._complex_nd(x, s, axes, norm, False, workers, "estimate", True)


def _rfftn(x, s, axes, norm, workers):
    return _fft._rfftn(x, s, axes, norm, workers, "estimate", True)


def _irfftn(x, s, axes, norm, workers):
    return _fft._irfftn(x, s, axes, norm, workers, "estimate", True)


def _hfftn(x, s, axes, norm, workers):
    # The N-dimensional transform of a Hermitian signal given by its half
    # along the last axis: the backward real transform of its conjugate,
    # normalised as a forward transform.
    conjugate = _np.conjugate(_fft._as_complex(x, _fft._types(x, True)[0]))
    return _irfftn(conjugate, s, axes, _swap(norm), workers)


def _ihfftn(x, s, axes, norm, workers):
    out = _rfftn(x, s, axes, _swap(norm), workers)
    return _np.conjugate(out, out=out)


def _swap(norm):
    return {None: "forward", "backward": "forward", "ortho": "ortho", "forward": "backward"}[norm]


def _real_to_real(transform, nd):
    """A handler of dct ... idstn: scipy's arguments (n and axis, or s and
    axes); whatever vrex.fft would refuse is declined."""
    def handler(x, type=2, shape=None, where=None, norm=None, overwrite_x=False, workers=None,
                orthogonalize=None):
        if norm not in _norms or isinstance(type, bool) or not isinstance(type, (int, _np.integer)):
            raise _Declined
        w = _workers(workers)
        x = _np.asarray(x)
        if x.ndim == 0 or x.dtype.kind not in "biufc" or x.dtype in (_np.longdouble,
                                                                     _np.clongdouble):
            raise _Declined
        try:
            return transform(x, type, shape, where, norm, workers=w, orthogonalize=orthogonalize)
        except (ValueError, TypeError, IndexError, RuntimeError):
            raise _Declined from None

    if nd:
        def named(x, type=2, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *,
                  orthogonalize=None):
            return handler(x, type, s, axes, norm, overwrite_x, workers, orthogonalize)
    else:
        def named(x, type=2, n=None, axis=-1, norm=None, overwrite_x=False, workers=None,
                  orthogonalize=None):
            return handler(x, type, n, axis, norm, overwrite_x, workers, orthogonalize)
    return named


_handlers = {
    "fft": _one_dimensional(_FFT, False),
    "ifft": _one_dimensional(_IFFT, False),
    "rfft": _one_dimensional(_RFFT, True),
    "irfft": _one_dimensional(_IRFFT, False),
    "hfft": _one_dimensional(_HFFT, False),
    "ihfft": _one_dimensional(_IHFFT, True),
    "fftn": _n_dimensional(_fftn, False),
    "ifftn": _n_dimensional(_ifftn, False),
    "rfftn": _n_dimensional(_rfftn, True),
    "irfftn": _n_dimensional(_irfftn, False, invreal=True),
    "hfftn": _n_dimensional(_hfftn, False, invreal=True),
    "ihfftn": _n_dimensional(_ihfftn, True),
    "fft2": _n_dimensional(_fftn, False, default_axes=(-2, -1)),
    "ifft2": _n_dimensional(_ifftn, False, default_axes=(-2, -1)),
    "rfft2": _n_dimensional(_rfftn, True, default_axes=(-2, -1)),
    "irfft2": _n_dimensional(_irfftn, False, invreal=True, default_axes=(-2, -1)),
    "hfft2": _n_dimensional(_hfftn, False, invreal=True, default_axes=(-2, -1)),
    "ihfft2": _n_dimensional(_ihfftn, True, default_axes=(-2, -1)),
    "dct": _real_to_real(_fft.dct, False),
    "idct": _real_to_real(_fft.idct, False),
    "dst": _real_to_real(_fft.dst, False),
    "idst": _real_to_real(_fft.idst, False),
    "dctn": _real_to_real(_fft.dctn, True),
    "idctn": _real_to_real(_fft.idctn, True),
    "dstn": _real_to_real(_fft.dstn, True),
    "idstn": _real_to_real(_fft.idstn, True),
}


class _Backend:
    """The vrex backend of scipy.fft (the uarray protocol)."""

    __ua_domain__ = "numpy.scipy.fft"

    @staticmethod
    def __ua_function__(method, args, kwargs):
        handler = _handlers.get(getattr(method, "__name__", None))
        if handler is None:
            return NotImplemented
        try:
            return handler(*args, **kwargs)
        except _Declined:
            return NotImplemented

    def __repr__(self):
        return "vrex.scipy_backend"


backend = _Backend()
