# Installing: the library, the platform stand-in and the headers, with a
# pkg-config file and a CMake package (find_package(orvik), target
# orvik::orvik, which brings orvik::platform).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(orvikplatform PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 1 EXPORT_NAME platform)
target_include_directories(orvikplatform PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orvik/platform>)
target_include_directories(orvik PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS orvik orvikplatform EXPORT orvikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/orvik.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/orvik/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvik FILES_MATCHING PATTERN "*.h")
install(DIRECTORY platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvik/platform FILES_MATCHING PATTERN "*.h")

set(ORVIK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvik)
install(EXPORT orvikTargets NAMESPACE orvik:: DESTINATION ${ORVIK_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/orvikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/orvikConfig.cmake INSTALL_DESTINATION ${ORVIK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvikConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvikConfig.cmake ${PROJECT_BINARY_DIR}/orvikConfigVersion.cmake
  DESTINATION ${ORVIK_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so the tree can move.
file(RELATIVE_PATH ORVIK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/orvik.pc.in ${PROJECT_BINARY_DIR}/orvik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
