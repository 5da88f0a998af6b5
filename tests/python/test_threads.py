"""Threads: the same bits for every workers= value; many Python threads at once."""
import threading

import numpy as np
import pytest

import vrex.fft as vf
from conftest import assert_same

SHAPES = [("fft", (1 << 16,), {}), ("fft", (64, 1000), {"axis": 0}), ("ifft", (300, 257), {}),
          ("fftn", (48, 40, 36), {}), ("fft2", (256, 384), {"norm": "ortho"}),
          ("rfftn", (64, 30, 50), {}), ("irfftn", (64, 30, 26), {}), ("rfft", (96, 2048), {}),
          ("irfft", (4096, 65), {"axis": 0})]


@pytest.mark.parametrize("name,shape,kwargs", SHAPES)
def test_workers_give_identical_bits(name, shape, kwargs, rng):
    x = rng.standard_normal(shape)
    if not name.startswith("rfft"):
        x = x + 1j * rng.standard_normal(shape)
    f = getattr(vf, name)
    one = f(x, workers=1, **kwargs)
    assert_same(one, getattr(np.fft, name)(x, **kwargs))
    for workers in (2, 4, -1, 10**30):
        assert np.array_equal(f(x, workers=workers, **kwargs), one, equal_nan=True), workers


def test_eight_python_threads_at_once(rng):
    # Each thread transforms its own inputs with several shapes and kinds;
    # every result must equal numpy's, whatever runs beside it.
    jobs = [("fft", (1000,)), ("rfft", (4096,)), ("fftn", (24, 30)), ("irfft", (50, 129)),
            ("fft2", (64, 100)), ("ifft", (3, 1021)), ("rfftn", (16, 18, 20)), ("hfft", (257,))]
    inputs = [rng.standard_normal(shape) + (0 if name.startswith("rfft") else 1j)
              * rng.standard_normal(shape) for name, shape in jobs]
    expected = [getattr(np.fft, name)(x) for (name, _), x in zip(jobs, inputs)]
    barrier = threading.Barrier(len(jobs))
    failures = []

    def work(k):
        name = jobs[k][0]
        barrier.wait()
        for round in range(40):
            got = getattr(vf, name)(inputs[k], workers=1 + round % 3)
            if got.shape != expected[k].shape or not np.allclose(got, expected[k],
                                                                  rtol=1e-12, atol=1e-9):
                failures.append((name, round))
                return

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
