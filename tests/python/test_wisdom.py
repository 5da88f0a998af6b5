"""Wisdom: measured plans feed the store; its text survives a round trip."""
import os

import numpy as np
import pytest

import vrex
import vrex.fft as vf
from conftest import assert_same


@pytest.fixture
def measured(rng):
    """The store after measured plans of a few shapes (inputs checked unchanged)."""
    vrex.forget_wisdom()
    vrex.forget_plans()
    for shape in ((1000,), (48, 60)):
        x = rng.standard_normal(shape) + 1j * rng.standard_normal(shape)
        keep = x.copy()
        assert_same(vf.fftn(x, planner="measure"), np.fft.fftn(x))
        assert np.array_equal(x, keep)
    r = rng.standard_normal(4096)
    assert_same(vf.rfft(r, planner="measure"), np.fft.rfft(r))
    text = vrex.export_wisdom()
    yield text
    vrex.forget_wisdom()
    vrex.forget_plans()


def test_round_trip(measured):
    vrex.forget_wisdom()
    empty = vrex.export_wisdom()
    assert empty != measured
    vrex.import_wisdom(measured)
    assert vrex.export_wisdom() == measured
    # Plans from imported wisdom compute the same transforms.
    vrex.forget_plans()
    x = np.arange(1000.0) * 1j
    assert_same(vf.fft(x, planner="measure"), np.fft.fft(x))
    assert vrex.export_wisdom() == measured


def test_file_round_trip(measured, tmp_path):
    path = tmp_path / "vrex.wisdom"
    path.write_text("old contents")
    vrex.save_wisdom(path)
    assert path.read_text() == measured
    assert os.listdir(tmp_path) == ["vrex.wisdom"]  # no temporary file left behind
    vrex.forget_wisdom()
    vrex.load_wisdom(str(path))
    assert vrex.export_wisdom() == measured
    with pytest.raises(OSError):
        vrex.load_wisdom(tmp_path / "missing")
    with pytest.raises(OSError):
        vrex.save_wisdom(tmp_path / "no such directory" / "w")


@pytest.mark.parametrize("text", ["", "garbage", "(VREX-2.1.3", "(VREX-2.1.3 (1 2", "\0"])
def test_malformed_text_refused(measured, text):
    with pytest.raises(ValueError, match="wisdom"):
        vrex.import_wisdom(text)
    assert vrex.export_wisdom() == measured
    with pytest.raises(TypeError):
        vrex.import_wisdom(measured.encode())
