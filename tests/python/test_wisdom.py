"""Wisdom: measured plans feed the store; its text survives a round trip."""
import os
import re

import numpy as np
import pytest

import vrex
import vrex.fft as vf
from vrex import _vrex
from conftest import assert_same


def entries(text):
    """The decisions a wisdom text holds (the store keeps no order)."""
    return sorted(re.findall(r"\([0-9][^()]*\)", text))


@pytest.fixture(scope="module")
def measured():
    """The store's text after measured plans of a few small shapes (measuring
    takes seconds per size); inputs are checked unchanged."""
    rng = np.random.default_rng(5)
    vrex.forget_wisdom()
    vrex.forget_plans()
    for shape in ((8,), (4, 8)):
        x = rng.standard_normal(shape) + 1j * rng.standard_normal(shape)
        keep = x.copy()
        assert_same(vf.fftn(x, planner="measure"), np.fft.fftn(x))
        assert np.array_equal(x, keep)
    r = rng.standard_normal(16)
    assert_same(vf.rfft(r, planner="measure"), np.fft.rfft(r))
    text = vrex.export_wisdom()
    assert entries(text)
    yield text
    vrex.forget_wisdom()
    vrex.forget_plans()


def test_round_trip(measured):
    vrex.forget_wisdom()
    assert entries(vrex.export_wisdom()) == []
    vrex.import_wisdom(measured)
    assert entries(vrex.export_wisdom()) == entries(measured)
    # Plans from imported wisdom compute the same transforms and add nothing.
    vrex.forget_plans()
    x = np.arange(8.0) * 1j
    assert_same(vf.fft(x, planner="measure"), np.fft.fft(x))
    assert entries(vrex.export_wisdom()) == entries(measured)


def test_file_round_trip(measured, tmp_path):
    vrex.import_wisdom(measured)
    path = tmp_path / "vrex.wisdom"
    path.write_text("old contents")
    vrex.save_wisdom(path)
    assert entries(path.read_text()) == entries(measured)
    assert os.listdir(tmp_path) == ["vrex.wisdom"]  # no temporary file left behind
    vrex.forget_wisdom()
    vrex.load_wisdom(str(path))
    assert entries(vrex.export_wisdom()) == entries(measured)
    with pytest.raises(OSError):
        vrex.load_wisdom(tmp_path / "missing")
    with pytest.raises(OSError):
        vrex.save_wisdom(tmp_path / "no such directory" / "w")


@pytest.mark.parametrize("text", ["", "garbage", "(VREX-2.1.3", "(VREX-2.1.3 (1 2", "\0"])
def test_malformed_text_refused(measured, text):
    vrex.import_wisdom(measured)
    with pytest.raises(ValueError, match="wisdom"):
        vrex.import_wisdom(text)
    assert entries(vrex.export_wisdom()) == entries(measured)
    with pytest.raises(TypeError):
        vrex.import_wisdom(measured.encode())


def test_save_follows_links_and_keeps_the_mode(measured, tmp_path):
    vrex.import_wisdom(measured)
    target = tmp_path / "real.wisdom"
    target.write_text("old")
    os.chmod(target, 0o640)
    link = tmp_path / "link.wisdom"
    os.symlink(target.name, link)
    vrex.save_wisdom(link)
    assert os.path.islink(link)
    assert entries(target.read_text()) == entries(measured)
    assert os.stat(target).st_mode & 0o777 == 0o640
    assert sorted(os.listdir(tmp_path)) == ["link.wisdom", "real.wisdom"]


def test_save_over_a_read_only_file(measured, tmp_path):
    # Refused as open() refuses it; where open() may write to it (as root),
    # written, and the file keeps its mode 0444.
    vrex.import_wisdom(measured)
    target = tmp_path / "read-only.wisdom"
    target.write_text("old")
    os.chmod(target, 0o444)
    if os.access(target, os.W_OK):
        vrex.save_wisdom(target)
        assert entries(target.read_text()) == entries(measured)
    else:
        with pytest.raises(PermissionError):
            vrex.save_wisdom(target)
    assert os.stat(target).st_mode & 0o777 == 0o444


@pytest.mark.parametrize("shape, real", [((1000,), False), ((64, 48), False), ((3, 256), True)])
def test_quick_planner(shape, real):
    """planner="quick" transforms right, records its decisions, and planning
    again from that wisdom adds nothing; the default planner changes nothing."""
    rng = np.random.default_rng(7)
    x = rng.standard_normal(shape) if real else rng.standard_normal(shape) + 0j
    ours, theirs = (vf.rfftn, np.fft.rfftn) if real else (vf.fftn, np.fft.fftn)
    vrex.forget_wisdom()
    vrex.forget_plans()
    assert_same(ours(x, planner="quick"), theirs(x))
    text = vrex.export_wisdom()
    assert entries(text)
    vrex.forget_wisdom()
    vrex.forget_plans()
    vrex.import_wisdom(text)
    assert_same(ours(x, planner="quick"), theirs(x))
    assert_same(ours(x), theirs(x))
    assert entries(vrex.export_wisdom()) == entries(text)
    vrex.forget_wisdom()
    vrex.forget_plans()
    assert_same(ours(x), theirs(x))
    assert entries(vrex.export_wisdom()) == []


def test_stores_of_both_precisions(measured, tmp_path):
    """Single-precision plans feed their own store, whose text names its
    precision; import_wisdom and load_wisdom send each text to its store."""
    if not _vrex.single:
        with pytest.raises(ValueError, match="single"):
            vrex.export_wisdom("single")
        return
    vrex.forget_wisdom()
    vrex.forget_plans()
    rng = np.random.default_rng(9)
    x = (rng.standard_normal(16) + 1j * rng.standard_normal(16)).astype(np.complex64)
    out = np.empty_like(x)
    _vrex.c2c(x, out, (0,), True, 1.0, _vrex.BY_MEASUREMENT | _vrex.CONSULT_WISDOM, 1)
    assert_same(out, np.fft.fft(x.astype(np.complex128)).astype(np.complex64))
    single = vrex.export_wisdom("single")
    assert single.split()[0].endswith("-single") and entries(single)
    assert entries(vrex.export_wisdom("double")) == []
    vrex.forget_wisdom()
    assert entries(vrex.export_wisdom("single")) == []
    vrex.import_wisdom(single)
    vrex.import_wisdom(measured)
    assert entries(vrex.export_wisdom("single")) == entries(single)
    assert entries(vrex.export_wisdom()) == entries(measured)
    path = tmp_path / "single.wisdom"
    vrex.save_wisdom(path, precision="single")
    assert path.read_text() == vrex.export_wisdom("single")
    vrex.forget_wisdom()
    vrex.load_wisdom(path)
    assert entries(vrex.export_wisdom("single")) == entries(single)
    assert entries(vrex.export_wisdom()) == []
    with pytest.raises(ValueError, match="precision"):
        vrex.export_wisdom("half")
