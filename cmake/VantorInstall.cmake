# What `cmake --install` puts into a prefix: the three deliverables with their
# .so links, the pool's header with the headers it includes (a host library
# builds its pool against them), and the package file through which a host
# library's build finds both with find_package(vantor-device). The stand-ins
# (the CPU device runtime, the host library's log stream) and everything the
# tests and benchmarks build are no deliverables and are not installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vantor-device-single vantor-device-double vantor-device-misc
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(VANTOR_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vantor-device)
install(FILES ${PROJECT_SOURCE_DIR}/pool/function_pool.h DESTINATION ${VANTOR_INSTALL_INCLUDEDIR}/pool)
install(FILES ${PROJECT_SOURCE_DIR}/launch/enums.h ${PROJECT_SOURCE_DIR}/launch/types.h
        DESTINATION ${VANTOR_INSTALL_INCLUDEDIR}/launch)

set(VANTOR_INSTALL_PACKAGEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vantor-device)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vantor-device-config.cmake.in
                              ${PROJECT_BINARY_DIR}/vantor-device-config.cmake
                              INSTALL_DESTINATION ${VANTOR_INSTALL_PACKAGEDIR}
                              PATH_VARS CMAKE_INSTALL_LIBDIR VANTOR_INSTALL_INCLUDEDIR)
install(FILES ${PROJECT_BINARY_DIR}/vantor-device-config.cmake DESTINATION ${VANTOR_INSTALL_PACKAGEDIR})
