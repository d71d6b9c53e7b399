# What `cmake --install` lays out: the shared library with its soname, the headers, the installation data, and the two
# ways for a program's build to find them, a CMake package (Zum::zum) and a pkg-config file. Both name the data
# directory, which a program passes to ZumSessionNew as its installation.

include(CMakePackageConfigHelpers)

set(ZUM_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zum)
set(ZUM_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zum)

install(TARGETS zum EXPORT ZumTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zum DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(DIRECTORY ${ZUM_HOME}/ DESTINATION ${ZUM_INSTALL_DATA_DIR})

install(EXPORT ZumTargets NAMESPACE Zum:: DESTINATION ${ZUM_INSTALL_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZumConfig.cmake.in ${PROJECT_BINARY_DIR}/ZumConfig.cmake
                              INSTALL_DESTINATION ${ZUM_INSTALL_CMAKE_DIR} PATH_VARS ZUM_INSTALL_DATA_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZumConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZumConfig.cmake ${PROJECT_BINARY_DIR}/ZumConfigVersion.cmake
        DESTINATION ${ZUM_INSTALL_CMAKE_DIR} COMPONENT Development)

# The file finds its prefix from where it lies, so the installation can be moved.
file(RELATIVE_PATH ZUM_PKGCONFIG_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zum.pc.in ${PROJECT_BINARY_DIR}/zum.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zum.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
