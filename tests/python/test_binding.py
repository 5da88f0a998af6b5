"""The compiled module refuses arrays it cannot describe to the array layer
(vrex.fft never passes them; a wrong call must raise, never write out of
bounds)."""
import numpy as np
import pytest

from vrex import _vrex

c, r = np.zeros((4, 6), complex), np.zeros((4, 6))
readonly = np.zeros((4, 6), complex)
readonly.flags.writeable = False

CALLS = [
    (TypeError, _vrex.c2c, (r, c.copy(), (1,), True, 1.0, 0, 1)),
    (TypeError, _vrex.c2c, (c, r.copy(), (1,), True, 1.0, 0, 1)),
    (ValueError, _vrex.c2c, (c, np.zeros((4, 5), complex), (1,), True, 1.0, 0, 1)),
    (ValueError, _vrex.c2c, (c, np.zeros((4, 6, 1), complex), (1,), True, 1.0, 0, 1)),
    (ValueError, _vrex.c2c, (c, readonly, (1,), True, 1.0, 0, 1)),
    (ValueError, _vrex.c2c, (c, c.copy(), (2,), True, 1.0, 0, 1)),
    (ValueError, _vrex.c2c, (c, c.copy(), (), True, 1.0, 0, 1)),
    (ValueError, _vrex.c2c, (c, c.copy(), (0, 1, 0), True, 1.0, 0, 1)),
    (ValueError, _vrex.c2c, (c, c.copy(), (1,), True, 1.0, 0, -1)),
    (ValueError, _vrex.c2c, (np.zeros((), complex), np.zeros((), complex), (0,), True, 1.0, 0, 1)),
    (ValueError, _vrex.r2c, (r, np.zeros((4, 3), complex), (1,), 1.0, 0, 1)),
    (TypeError, _vrex.r2c, (c, np.zeros((4, 4), complex), (1,), 1.0, 0, 1)),
    (ValueError, _vrex.c2r, (np.zeros((4, 3), complex), np.zeros((4, 7)), (1,), 1.0, 0, 1)),
    (TypeError, _vrex.c2r, (np.zeros((4, 4), complex), np.zeros((4, 6), complex), (1,), 1.0, 0,
                            1)),
    # an output of the other precision
    (TypeError, _vrex.c2c, (c.astype(np.complex64), c.copy(), (1,), True, 1.0, 0, 1)),
    (TypeError, _vrex.c2c, (c, c.astype(np.complex64), (1,), True, 1.0, 0, 1)),
    (TypeError, _vrex.r2c, (r.astype(np.float32), np.zeros((4, 4), complex), (1,), 1.0, 0, 1)),
    (TypeError, _vrex.c2r, (np.zeros((4, 4), np.complex64), r.copy(), (1,), 1.0, 0, 1)),
    (TypeError, _vrex.r2r, (r.astype(np.float32), r.copy(), (1,), (2,), 1.0, 0, 1)),
    # single-precision data, refused by a build without them
    (ValueError if _vrex.single else TypeError, _vrex.c2c,
     (c.astype(np.complex64), np.zeros((4, 5), np.complex64), (1,), True, 1.0, 0, 1)),
    (TypeError, _vrex.c2c, (np.zeros((4, 6), np.clongdouble), np.zeros((4, 6), np.clongdouble),
                            (1,), True, 1.0, 0, 1)),
]


@pytest.mark.parametrize("error,function,args", CALLS)
def test_refused(error, function, args):
    outputs = [a.copy() for a in args[1:2]]
    with pytest.raises(error):
        function(*args)
    assert np.array_equal(args[1], outputs[0])  # nothing written
