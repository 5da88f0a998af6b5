# Installation: the headers, the shared libraries with their soname links,
# the vrex-wisdom tool, a CMake package (find_package(vrex CONFIG) gives the
# targets vrex::vrex, vrex::vrexf, vrex::array and vrex::vrexf_array and the
# tool vrex::vrex-wisdom) and the pkg-config files vrex.pc, vrexf.pc,
# vrex_array.pc and vrexf_array.pc. src/mpi/CMakeLists.txt adds
# libvrex_mpi (vrex::mpi, vrex_mpi.pc) through vrex_install_pkg_config.
#
# Included from the top-level CMakeLists.txt once the targets vrex,
# vrex_array and vrex-wisdom exist.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VREX_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/vrex"
    CACHE STRING "Where the CMake package files of vrex are installed, below the prefix")

target_include_directories(vrex PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(vrex_array PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(vrex_array PROPERTIES EXPORT_NAME array)

# The installed tool finds the installed library next to it, wherever the
# prefix is.
file(RELATIVE_PATH _vrex_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
set_target_properties(vrex-wisdom PROPERTIES INSTALL_RPATH "$ORIGIN/${_vrex_bin_to_lib}")
# libvrex_array finds the libvrex installed next to it.
set_target_properties(vrex_array PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS vrex vrex_array vrex-wisdom EXPORT vrexTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vrex.h ${PROJECT_SOURCE_DIR}/include/vrex.hpp
  ${PROJECT_SOURCE_DIR}/include/vrex_array.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The single-precision library (VREX_SINGLE), in the same package.
if(TARGET vrexf)
  target_include_directories(vrexf PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS vrexf EXPORT vrexTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/vrexf.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
if(TARGET vrexf_array)
  target_include_directories(vrexf_array PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # libvrexf_array finds the libvrexf installed next to it.
  set_target_properties(vrexf_array PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS vrexf_array EXPORT vrexTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/vrexf_array.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()

install(EXPORT vrexTargets NAMESPACE vrex:: FILE vrexTargets.cmake
  DESTINATION ${VREX_INSTALL_CMAKEDIR})
file(WRITE "${PROJECT_BINARY_DIR}/vrexConfig.cmake.in" [=[
# vrex: find_package(vrex CONFIG REQUIRED) gives the shared library as
# vrex::vrex (with the include directory of vrex.h and vrex.hpp), its
# single-precision twin as vrex::vrexf (vrexf.h), the array
# layer as vrex::array (vrex_array.h) and its twin as vrex::vrexf_array
# (vrexf_array.h), the tool as vrex::vrex-wisdom and,
# where the installation has it and MPI's C interface is found, the
# distributed library as vrex::mpi (vrex_mpi.h). find_package(vrex CONFIG
# REQUIRED COMPONENTS mpi) insists on vrex::mpi.
@PACKAGE_INIT@
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/vrexTargets.cmake")
set(vrex_mpi_FOUND FALSE)
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/vrexMpiTargets.cmake")
  if("mpi" IN_LIST vrex_FIND_COMPONENTS)
    find_dependency(MPI COMPONENTS C)
  else()
    find_package(MPI QUIET COMPONENTS C)
  endif()
  if(MPI_C_FOUND)
    include("${CMAKE_CURRENT_LIST_DIR}/vrexMpiTargets.cmake")
    set(vrex_mpi_FOUND TRUE)
  endif()
endif()
check_required_components(vrex)
]=])
configure_package_config_file("${PROJECT_BINARY_DIR}/vrexConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/vrexConfig.cmake"
  INSTALL_DESTINATION ${VREX_INSTALL_CMAKEDIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vrexConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/vrexConfig.cmake" "${PROJECT_BINARY_DIR}/vrexConfigVersion.cmake"
  DESTINATION ${VREX_INSTALL_CMAKEDIR})

# The pkg-config files find the prefix from their own place (${pcfiledir}),
# so that an installed tree can be moved; an absolute libdir or includedir is
# written as it is.
file(RELATIVE_PATH _vrex_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" _vrex_pc_to_prefix "${_vrex_pc_to_prefix}")
set(VREX_PC_PREFIX "\${pcfiledir}/${_vrex_pc_to_prefix}")
foreach(_vrex_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_vrex_dir}}")
    set(VREX_PC_${_vrex_dir} "${CMAKE_INSTALL_${_vrex_dir}}")
  else()
    set(VREX_PC_${_vrex_dir} "\${prefix}/${CMAKE_INSTALL_${_vrex_dir}}")
  endif()
endforeach()
# Writes the pkg-config file NAME.pc from TEMPLATE and installs it.
function(vrex_install_pkg_config name template)
  configure_file("${template}" "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
vrex_install_pkg_config(vrex "${CMAKE_CURRENT_LIST_DIR}/vrex.pc.in")
if(TARGET vrexf)
  vrex_install_pkg_config(vrexf "${CMAKE_CURRENT_LIST_DIR}/vrexf.pc.in")
endif()
vrex_install_pkg_config(vrex_array "${CMAKE_CURRENT_LIST_DIR}/vrex_array.pc.in")
if(TARGET vrexf_array)
  vrex_install_pkg_config(vrexf_array "${CMAKE_CURRENT_LIST_DIR}/vrexf_array.pc.in")
endif()
