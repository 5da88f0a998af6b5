"""vrex.fft in children of fork() (multiprocessing's default start method on
Linux) and when memory runs out: MemoryError or ValueError, never the end of
the interpreter."""
import multiprocessing
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import vrex.fft as vf


def _child_transform(seed):
    rng = np.random.default_rng(seed)
    x = rng.standard_normal((128, 256)) + 1j * rng.standard_normal((128, 256))
    return float(np.max(np.abs(vf.fft2(x, workers=4) - np.fft.fft2(x))))


def test_fork_after_threads():
    x = np.ones((256, 256), complex)
    vf.fft2(x, workers=8)  # the pool's workers are running now
    ctx = multiprocessing.get_context("fork")
    with ctx.Pool(2) as pool:
        result = pool.map_async(_child_transform, range(4))
        errors = result.get(timeout=120)
    assert max(errors) < 1e-9
    assert _child_transform(9) < 1e-9  # and the parent goes on


def _run_limited(code, extra_bytes):
    """Runs `code` in a fresh interpreter whose address space may grow by
    `extra_bytes` beyond its use when `limit()` is called; its result."""
    prelude = textwrap.dedent(
        """
        import resource
        def limit(extra=%d):
            with open("/proc/self/statm") as f:
                used = int(f.read().split()[0]) * resource.getpagesize()
            resource.setrlimit(resource.RLIMIT_AS, (used + extra, used + extra))
        """
        % extra_bytes
    )
    return subprocess.run(
        [sys.executable, "-c", prelude + textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=300,
        env=dict(os.environ),
    )


@pytest.mark.parametrize(
    "code",
    [
        # The layer's own working memory for a long line cannot be had.
        """
        import numpy as np, vrex.fft as f
        x = np.ones(1 << 22, complex)
        limit((1 << 22) * 16 + (16 << 20))
        try:
            f.fft(x)
        except MemoryError:
            print("MemoryError")
        """,
        # A plan too large for the address space left (a prime size).
        """
        import numpy as np, vrex.fft as f
        x = np.ones(1000003, complex)
        limit(1000003 * 16 + (8 << 20))
        try:
            f.fft(x)
        except MemoryError:
            print("MemoryError")
        f.fft(np.ones(64))
        print("goes on")
        """,
    ],
)
def test_memory_refused_raises_memory_error(code):
    done = _run_limited(code, 0)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split()[0] == "MemoryError", done.stdout + done.stderr


def test_impossible_size_raises():
    # A prime length near INT_MAX: its plan cannot fit in any address space
    # this machine gives; numpy or vrex must refuse it.
    done = _run_limited(
        """
        import numpy as np, vrex.fft as f
        limit(8 << 30)
        try:
            f.fft(np.ones(4, complex), n=2147483647)
        except (MemoryError, ValueError) as e:
            print(type(e).__name__)
        """,
        0,
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() in ("MemoryError", "ValueError"), done.stdout + done.stderr
