# The Debian packages the configured build needs, checked before anything is
# searched for. Run as root on a Debian machine, the missing ones are installed
# with apt-get (VREX_INSTALL_DEPENDENCIES, on by default); otherwise the
# configuration stops and names them, so that no layer's tests are left out
# without a word.
#
# Recommended packages are left out: they bring in programs the build does
# not use (image tools and their libraries among them).
#
# Included from the top-level CMakeLists.txt after the options are set.
option(VREX_INSTALL_DEPENDENCIES
  "As root on Debian, install missing Debian packages the build needs with apt-get" ON)

set(_vrex_packages pkg-config)
if(VREX_BUILD_TESTS)
  list(APPEND _vrex_packages libgtest-dev)
endif()
if(VREX_BENCH)
  list(APPEND _vrex_packages libbenchmark-dev)
endif()
if(VREX_PYTHON)
  list(APPEND _vrex_packages python3-dev python3-numpy pybind11-dev)
  if(VREX_BUILD_TESTS)
    list(APPEND _vrex_packages python3-pytest python3-scipy)
  endif()
endif()
if(VREX_MPI)
  list(APPEND _vrex_packages libopenmpi-dev openmpi-bin)
endif()

find_program(VREX_DPKG_QUERY dpkg-query)
mark_as_advanced(VREX_DPKG_QUERY)
if(VREX_DPKG_QUERY)
  set(_vrex_missing "")
  foreach(_vrex_pkg IN LISTS _vrex_packages)
    execute_process(COMMAND ${VREX_DPKG_QUERY} -W "-f=\${Status}" ${_vrex_pkg}
      OUTPUT_VARIABLE _vrex_status ERROR_QUIET RESULT_VARIABLE _vrex_rc)
    if(NOT _vrex_rc EQUAL 0 OR NOT _vrex_status MATCHES "install ok installed")
      list(APPEND _vrex_missing ${_vrex_pkg})
    endif()
  endforeach()

  if(_vrex_missing)
    list(JOIN _vrex_missing " " _vrex_missing_text)
    execute_process(COMMAND id -u OUTPUT_VARIABLE _vrex_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    find_program(VREX_APT_GET apt-get)
    mark_as_advanced(VREX_APT_GET)
    if(VREX_INSTALL_DEPENDENCIES AND _vrex_uid STREQUAL "0" AND VREX_APT_GET)
      message(STATUS "Installing the missing Debian packages: ${_vrex_missing_text}")
      execute_process(COMMAND ${VREX_APT_GET} update -qq RESULT_VARIABLE _vrex_rc)
      if(_vrex_rc EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env DEBIAN_FRONTEND=noninteractive
          ${VREX_APT_GET} install -y -qq --no-install-recommends ${_vrex_missing}
          RESULT_VARIABLE _vrex_rc)
      endif()
      if(NOT _vrex_rc EQUAL 0)
        message(FATAL_ERROR "apt-get could not install: ${_vrex_missing_text}")
      endif()
    else()
      message(FATAL_ERROR
        "vrex needs these Debian packages, which are not installed: ${_vrex_missing_text}\n"
        "Install them (as root: apt-get install ${_vrex_missing_text}) and configure again; "
        "run as root, the configuration installs them itself. Without the Python package or "
        "the MPI library: -DVREX_PYTHON=OFF -DVREX_MPI=OFF.")
    endif()
  endif()
endif()
