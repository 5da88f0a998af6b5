"""Builds the compiled module of the Python package with the project's CMake
build (the configuration is in pyproject.toml), offline:

    pip wheel --no-build-isolation --no-deps -w dist .

Only the package is built: no tests, no MPI library, nothing installed on
the system. The libraries the module links (libvrex, libvrex_array and their
single-precision twins libvrexf, libvrexf_array) go into the package next to
it, so that the installed package is self-contained.
CMAKE_BUILD_PARALLEL_LEVEL sets the number of build jobs (default: the
number of CPUs the process may run on).
"""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        stage = pathlib.Path(self.build_temp).resolve() / "stage"
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DVREX_BUILD_TESTS=OFF", "-DVREX_MPI=OFF", "-DVREX_PYTHON=ON",
                        "-DVREX_INSTALL_DEPENDENCIES=OFF",
                        f"-DVREX_PYTHON_EXECUTABLE={sys.executable}",
                        "-DVREX_PYTHON_BUNDLE=ON", "-DVREX_PYTHON_INSTALL_DIR=."], check=True)
        cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(cpus or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "vrex_python", "-j", jobs],
                       check=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "python",
                        "--prefix", str(stage)], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for stale in target.glob("*.so*"):  # from an earlier build
            stale.unlink()
        # The module and the libraries under their sonames (the names it
        # needs); a library's fully versioned file is what its soname link
        # points at, copied once under the link's name.
        files = list((stage / "vrex").glob("*.so*"))
        linked = {f.resolve() for f in files if f.is_symlink()}
        for library in files:
            if library.is_symlink() or library.resolve() not in linked:
                shutil.copy2(library, target / library.name, follow_symlinks=True)


setup(ext_modules=[Extension("vrex._vrex", sources=[])], cmdclass={"build_ext": CMakeBuild})
