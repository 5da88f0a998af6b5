"""vrex: fast discrete Fourier transforms for NumPy arrays.

`vrex.fft` is a drop-in replacement for `numpy.fft`:

    import vrex.fft as fft      # instead of: import numpy.fft as fft
    y = fft.rfft(x, workers=-1, planner="measure")

It also has scipy.fft's discrete cosine and sine transforms (dct, idct, dst,
idst, dctn, idctn, dstn, idstn) with scipy.fft's signatures.

`vrex.scipy_backend` serves scipy.fft's functions through
`scipy.fft.set_backend(vrex.scipy_backend)`.

Plans made with planner="measure" are remembered as wisdom: keep it across
runs with save_wisdom/load_wisdom (or export_wisdom/import_wisdom as text).
Double and single precision (float32 and complex64 data) are planned by two
libraries, each with its own wisdom store and text: export_wisdom and
save_wisdom take precision="double" (the default) or "single";
import_wisdom and load_wisdom read either, the text naming its precision.
"""

import errno as _errno
import os as _os
import stat as _stat
import tempfile as _tempfile

from . import _vrex
from . import fft

__all__ = ['fft', 'scipy_backend', 'export_wisdom', 'import_wisdom', 'forget_wisdom',
           'forget_plans', 'load_wisdom', 'save_wisdom']

__version__ = "2.1.3"


def _is_single(precision):
    if precision == "double":
        return False
    if precision == "single":
        if not _vrex.single:
            raise ValueError("vrex was built without single precision")
        return True
    raise ValueError(f'precision must be "double" or "single", not {precision!r}')


def export_wisdom(precision="double"):
    """The remembered decisions of the planner of `precision` ("double" or
    "single") as one line of text (for import_wisdom)."""
    return _vrex.export_wisdom(_is_single(precision))


def import_wisdom(text):
    """Adds the decisions in `text` (from export_wisdom, of either precision:
    the text says which) to the store of its precision.

    Raises TypeError unless text is a str and ValueError when it is malformed;
    the stores are then unchanged."""
    if not isinstance(text, str):
        raise TypeError(f"wisdom text must be a str, not {type(text).__name__}")
    # Each precision's store refuses the other's text, and a refused text
    # changes nothing.
    if not _vrex.import_wisdom(text, False) and not (_vrex.single
                                                     and _vrex.import_wisdom(text, True)):
        raise ValueError("malformed wisdom text")


def forget_wisdom():
    """Discards every remembered planner decision, of both precisions."""
    _vrex.forget_wisdom()


def forget_plans():
    """Empties the plan caches of both precisions; the next transform of
    each shape plans afresh."""
    _vrex.forget_plans()


def load_wisdom(path):
    """Reads wisdom saved by save_wisdom (of either precision) from the file
    at `path`.

    Raises OSError when the file cannot be read, ValueError when its text is
    malformed."""
    with open(path, "r", encoding="ascii") as f:
        text = f.read()
    import_wisdom(text)


def save_wisdom(path, precision="double"):
    """Writes the wisdom of `precision` ("double" or "single") to the file at
    `path` atomically: readers see the old file or the complete new one,
    never a partial write. A symbolic link is followed (the file it points to
    is replaced, the link stays); an existing file keeps its mode, and one
    that cannot be written to is refused with PermissionError, as open()
    would refuse it."""
    text = export_wisdom(precision)
    path = _os.path.realpath(_os.fspath(path))
    mode = 0o666 & ~_umask()
    try:
        mode = _stat.S_IMODE(_os.stat(path).st_mode)
    except FileNotFoundError:
        pass
    else:
        if not _os.access(path, _os.W_OK):
            raise PermissionError(_errno.EACCES, _os.strerror(_errno.EACCES), path)
    directory = _os.path.dirname(path)
    fd, tmp = _tempfile.mkstemp(prefix=".vrex-wisdom-", dir=directory)
    try:
        # mkstemp makes the file private; give it the mode of the file it
        # replaces, or the one a new file gets.
        _os.chmod(tmp, mode)
        with _os.fdopen(fd, "w", encoding="ascii") as f:
            f.write(text)
            f.flush()
            _os.fsync(f.fileno())
        _os.replace(tmp, path)
    except BaseException:
        try:
            _os.unlink(tmp)
        except OSError:
            pass
        raise


def _umask():
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except OSError:
        pass
    return 0o022


def __getattr__(name):
    # The scipy backend imports scipy, which plain numpy users need not have.
    if name == "scipy_backend":
        from . import _scipy_backend
        globals()["scipy_backend"] = _scipy_backend.backend
        return _scipy_backend.backend
    raise AttributeError(f"module 'vrex' has no attribute {name!r}")
