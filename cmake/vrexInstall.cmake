# Installation: the headers, the shared libraries with their soname links,
# the vrex-wisdom tool, a CMake package (find_package(vrex CONFIG) gives the
# targets vrex::vrex and vrex::array and the tool vrex::vrex-wisdom) and the
# pkg-config files vrex.pc and vrex_array.pc.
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

install(EXPORT vrexTargets NAMESPACE vrex:: FILE vrexTargets.cmake
  DESTINATION ${VREX_INSTALL_CMAKEDIR})
file(WRITE "${PROJECT_BINARY_DIR}/vrexConfig.cmake.in" [=[
# vrex: find_package(vrex CONFIG REQUIRED) gives the shared library as
# vrex::vrex (with the include directory of vrex.h and vrex.hpp), the array
# layer as vrex::array (vrex_array.h) and the tool as vrex::vrex-wisdom.
@PACKAGE_INIT@
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/vrexTargets.cmake")
check_required_components(vrex)
]=])
configure_package_config_file("${PROJECT_BINARY_DIR}/vrexConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/vrexConfig.cmake"
  INSTALL_DESTINATION ${VREX_INSTALL_CMAKEDIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/vrexConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/vrexConfig.cmake" "${PROJECT_BINARY_DIR}/vrexConfigVersion.cmake"
  DESTINATION ${VREX_INSTALL_CMAKEDIR})

# vrex.pc holds absolute paths, so it is written when it is installed: the
# prefix is then the one given to `cmake --install --prefix`, not the one
# chosen at configuration.
foreach(_vrex_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_vrex_dir}}")
    set(_vrex_pc_${_vrex_dir} "${CMAKE_INSTALL_${_vrex_dir}}")
  else()
    set(_vrex_pc_${_vrex_dir} "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_${_vrex_dir}}")
  endif()
endforeach()
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(VREX_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(VREX_PC_LIBDIR \"${_vrex_pc_LIBDIR}\")
  set(VREX_PC_INCLUDEDIR \"${_vrex_pc_INCLUDEDIR}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/vrex.pc.in\" \"${PROJECT_BINARY_DIR}/vrex.pc\" @ONLY)
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/vrex_array.pc.in\" \"${PROJECT_BINARY_DIR}/vrex_array.pc\"
                 @ONLY)
")
install(FILES "${PROJECT_BINARY_DIR}/vrex.pc" "${PROJECT_BINARY_DIR}/vrex_array.pc"
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
