import numpy as np
import pytest


def assert_same(ours, theirs, rtol=1e-13):
    """Same type, dtype and shape as numpy's result, and values within rtol of
    the largest magnitude."""
    assert type(ours) is type(theirs)
    assert ours.dtype == theirs.dtype
    assert ours.shape == theirs.shape
    if theirs.size:
        scale = max(np.abs(theirs).max(), 1.0)
        err = np.abs(ours.astype(theirs.dtype) - theirs).max()
        assert err <= rtol * scale, f"error {err:g} at magnitude {scale:g}"


@pytest.fixture
def rng():
    return np.random.default_rng(1234)
