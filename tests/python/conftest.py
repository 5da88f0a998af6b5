import numpy as np
import pytest


# The largest error relative to the largest magnitude that a result in
# single (or half) precision may have where a double one has rtol.
SINGLE_RTOL = {np.dtype(np.float32): 2e-6, np.dtype(np.complex64): 2e-6,
               np.dtype(np.float16): 4e-3}


def assert_same(ours, theirs, rtol=1e-13):
    """Same type, dtype and shape as numpy's result, and values within rtol of
    the largest magnitude (at least the accuracy of a single-precision
    result, where numpy's is one)."""
    assert type(ours) is type(theirs)
    assert ours.dtype == theirs.dtype
    assert ours.shape == theirs.shape
    rtol = max(rtol, SINGLE_RTOL.get(theirs.dtype, 0.0))
    if theirs.size:
        scale = max(np.abs(theirs).max(), 1.0)
        err = np.abs(ours.astype(theirs.dtype) - theirs).max()
        assert err <= rtol * scale, f"error {err:g} at magnitude {scale:g}"


@pytest.fixture
def rng():
    return np.random.default_rng(1234)
