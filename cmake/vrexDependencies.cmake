# What the configured build needs from the system, looked for the way the
# build itself looks for it (find_package, find_program, the interpreter's own
# imports), so that a machine with the libraries from anywhere configures.
# Only what the chosen options use is asked for: GoogleTest and pkg-config
# only with the tests, the Python modules only with the Python package, MPI
# only with libvrex_mpi. (The benchmarks' peers and Google Benchmark are
# optional: bench/CMakeLists.txt leaves out what it does not find.)
#
# When something is missing, the configuration stops and says what, with the
# Debian package that brings it and the option that drops the need. With
# -DVREX_INSTALL_DEPENDENCIES=ON (the presets set it), run as root on a
# machine with apt-get, it installs those Debian packages instead (without
# their recommended packages) and looks again. A plain `cmake -S . -B build`
# changes nothing on the system.
#
# Included from the top-level CMakeLists.txt after the options are set.
option(VREX_INSTALL_DEPENDENCIES
  "Install the Debian packages the build lacks with apt-get (as root); the presets turn it on" OFF)
set(VREX_PYTHON_EXECUTABLE /usr/bin/python3 CACHE FILEPATH
  "The Python interpreter the package is built for (Debian's, which has NumPy)")

# Records one missing thing: the Debian packages that bring it and the line
# of the message that explains it.
macro(_vrex_missing packages text)
  list(APPEND _vrex_missing_packages ${packages})
  string(REPLACE ";" " " _vrex_names "${packages}")
  string(APPEND _vrex_missing_text "  - ${text} (Debian: ${_vrex_names})\n")
endmacro()

# True in `out` when the interpreter imports `module`.
function(_vrex_python_imports module out)
  execute_process(COMMAND "${VREX_PYTHON_EXECUTABLE}" -c "import ${module}"
    RESULT_VARIABLE _status OUTPUT_QUIET ERROR_QUIET)
  if(_status EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

macro(_vrex_probe_dependencies)
  set(_vrex_missing_packages "")
  set(_vrex_missing_text "")
  if(VREX_BUILD_TESTS)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      _vrex_missing("libgtest-dev"
        "GoogleTest, for the test suite; -DVREX_BUILD_TESTS=OFF builds without the tests")
    endif()
    find_program(VREX_PKG_CONFIG pkg-config)
    mark_as_advanced(VREX_PKG_CONFIG)
    if(NOT VREX_PKG_CONFIG)
      _vrex_missing("pkg-config"
        "pkg-config, for the test of the installed package; -DVREX_BUILD_TESTS=OFF builds without the tests")
    endif()
  endif()
  # The sanitizer builds leave the Python package out (python/CMakeLists.txt).
  if(VREX_PYTHON AND NOT VREX_SANITIZE AND NOT VREX_TSAN)
    set(_vrex_drop "-DVREX_PYTHON=OFF builds without the Python package")
    set(Python3_EXECUTABLE "${VREX_PYTHON_EXECUTABLE}")
    find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
    if(NOT Python3_Interpreter_FOUND)
      _vrex_missing("python3;python3-dev;python3-numpy"
        "the interpreter ${VREX_PYTHON_EXECUTABLE} (-DVREX_PYTHON_EXECUTABLE= names another); ${_vrex_drop}")
    else()
      if(NOT Python3_Development.Module_FOUND)
        _vrex_missing("python3-dev" "the Python headers of ${VREX_PYTHON_EXECUTABLE}; ${_vrex_drop}")
      endif()
      _vrex_python_imports(numpy _vrex_has)
      if(NOT _vrex_has)
        _vrex_missing("python3-numpy" "NumPy for ${VREX_PYTHON_EXECUTABLE}; ${_vrex_drop}")
      endif()
      if(VREX_BUILD_TESTS)
        set(_vrex_drop_tests "needed only by the tests (-DVREX_BUILD_TESTS=OFF builds without them)")
        foreach(_vrex_module_package pytest:python3-pytest scipy:python3-scipy dask.array:python3-dask)
          string(REPLACE ":" ";" _vrex_pair "${_vrex_module_package}")
          list(GET _vrex_pair 0 _vrex_module)
          list(GET _vrex_pair 1 _vrex_package)
          _vrex_python_imports(${_vrex_module} _vrex_has)
          if(NOT _vrex_has)
            _vrex_missing("${_vrex_package}"
              "the Python module ${_vrex_module} for ${VREX_PYTHON_EXECUTABLE}, ${_vrex_drop_tests}")
          endif()
        endforeach()
      endif()
      # pybind11 looks for an interpreter of its own unless Python3 was found
      # whole: without the headers, only its package file is looked for.
      if(Python3_FOUND)
        find_package(pybind11 2.6 CONFIG QUIET)
        set(_vrex_has ${pybind11_FOUND})
      else()
        find_path(VREX_PYBIND11_CONFIG_DIR pybind11Config.cmake HINTS ${pybind11_DIR}
          PATH_SUFFIXES lib/cmake/pybind11 share/cmake/pybind11)
        mark_as_advanced(VREX_PYBIND11_CONFIG_DIR)
        set(_vrex_has ${VREX_PYBIND11_CONFIG_DIR})
      endif()
      if(NOT _vrex_has)
        _vrex_missing("pybind11-dev" "pybind11 (2.6 or later); ${_vrex_drop}")
      endif()
    endif()
  endif()
  if(VREX_MPI)
    find_package(MPI QUIET COMPONENTS C)
    if(NOT MPI_C_FOUND)
      _vrex_missing("libopenmpi-dev;openmpi-bin"
        "an MPI implementation with its C interface, for libvrex_mpi; -DVREX_MPI=OFF builds without it")
    elseif(VREX_BUILD_TESTS AND NOT MPIEXEC_EXECUTABLE)
      _vrex_missing("openmpi-bin"
        "mpiexec, for the tests of libvrex_mpi; -DVREX_BUILD_TESTS=OFF or -DVREX_MPI=OFF builds without them")
    endif()
  endif()
endmacro()

_vrex_probe_dependencies()
execute_process(COMMAND id -u OUTPUT_VARIABLE _vrex_uid OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
find_program(VREX_APT_GET apt-get)
mark_as_advanced(VREX_APT_GET)
set(_vrex_rounds 0)
# A second round finds what could only be looked for once the first round's
# packages were there (pybind11 after the Python headers).
while(_vrex_missing_packages AND VREX_INSTALL_DEPENDENCIES AND _vrex_uid STREQUAL "0"
      AND VREX_APT_GET AND _vrex_rounds LESS 2)
  math(EXPR _vrex_rounds "${_vrex_rounds} + 1")
  list(REMOVE_DUPLICATES _vrex_missing_packages)
  list(JOIN _vrex_missing_packages " " _vrex_packages_text)
  message(STATUS "vrex: missing:\n${_vrex_missing_text}"
    "Installing the Debian packages (VREX_INSTALL_DEPENDENCIES): ${_vrex_packages_text}")
  execute_process(COMMAND ${VREX_APT_GET} update -qq RESULT_VARIABLE _vrex_rc)
  if(_vrex_rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEBIAN_FRONTEND=noninteractive
      ${VREX_APT_GET} install -y -qq --no-install-recommends ${_vrex_missing_packages}
      RESULT_VARIABLE _vrex_rc)
  endif()
  if(NOT _vrex_rc EQUAL 0)
    message(FATAL_ERROR "apt-get could not install: ${_vrex_packages_text}")
  endif()
  # Look again, with the results of the searches that failed forgotten.
  get_cmake_property(_vrex_cache CACHE_VARIABLES)
  foreach(_vrex_var IN LISTS _vrex_cache)
    if(_vrex_var MATCHES "^_?MPI|^MPIEXEC|^GTEST|^GTest|^_?Python3|^pybind11|^VREX_PKG_CONFIG$|^VREX_PYBIND11_CONFIG_DIR$")
      get_property(_vrex_value CACHE ${_vrex_var} PROPERTY VALUE)
      if(_vrex_value MATCHES "NOTFOUND$" OR _vrex_var MATCHES "^_?MPI")
        unset(${_vrex_var} CACHE)
      endif()
    endif()
  endforeach()
  _vrex_probe_dependencies()
endwhile()

if(_vrex_missing_packages)
  list(REMOVE_DUPLICATES _vrex_missing_packages)
  list(JOIN _vrex_missing_packages " " _vrex_packages_text)
  if(_vrex_rounds GREATER 0)
    set(_vrex_how "They are still missing after apt-get installed their Debian packages.")
  elseif(VREX_INSTALL_DEPENDENCIES AND NOT _vrex_uid STREQUAL "0")
    set(_vrex_how "VREX_INSTALL_DEPENDENCIES installs them only when the configuration runs as root.")
  elseif(VREX_INSTALL_DEPENDENCIES)
    set(_vrex_how "VREX_INSTALL_DEPENDENCIES needs apt-get, which this machine does not have.")
  else()
    set(_vrex_how "Run as root, -DVREX_INSTALL_DEPENDENCIES=ON (set by the presets) installs them.")
  endif()
  message(FATAL_ERROR "vrex: the configured build needs what this machine lacks:\n"
    "${_vrex_missing_text}"
    "Install them (on Debian: apt-get install ${_vrex_packages_text}) and configure again, "
    "or configure with the options named above. ${_vrex_how}")
endif()
