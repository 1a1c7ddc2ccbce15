# Install rules: the headers, the library (static, or shared with a versioned
# SONAME under BUILD_SHARED_LIBS), a CMake package with its version file and
# exported targets (Tovelin::tovelin), and tovelin.pc for pkg-config.
include(CMakePackageConfigHelpers)

set(TOVELIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tovelin)
set(TOVELIN_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set_target_properties(tovelin PROPERTIES EXPORT_NAME tovelin)
install(TARGETS tovelin EXPORT TovelinTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/library/include/tovelin
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h"
)
install(EXPORT TovelinTargets
  NAMESPACE Tovelin::
  DESTINATION ${TOVELIN_CMAKE_DIR}
)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/TovelinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TovelinConfig.cmake
  INSTALL_DESTINATION ${TOVELIN_CMAKE_DIR}
)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/TovelinConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion
)
install(FILES
  ${PROJECT_BINARY_DIR}/TovelinConfig.cmake
  ${PROJECT_BINARY_DIR}/TovelinConfigVersion.cmake
  DESTINATION ${TOVELIN_CMAKE_DIR}
)

# The .pc file finds the prefix from its own place, so the package stays
# usable when it is installed with "cmake --install --prefix" or moved.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TOVELIN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TOVELIN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TOVELIN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  # One ".." for each directory of the relative path, "lib/pkgconfig" giving "../..".
  string(REGEX REPLACE "[^/]+" ".." TOVELIN_PC_UP "${TOVELIN_PKGCONFIG_DIR}")
  set(TOVELIN_PC_PREFIX "\${pcfiledir}/${TOVELIN_PC_UP}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tovelin.pc.in ${PROJECT_BINARY_DIR}/tovelin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tovelin.pc DESTINATION ${TOVELIN_PKGCONFIG_DIR})
