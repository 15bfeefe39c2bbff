# Installs the library the way Linux hosts expect one: the versioned shared library with its
# soname link, the header, a pkg-config file and a CMake package (zepcore::zepcore), under the
# GNU directories. CPack turns the same rules into two Debian packages, the run-time library
# (libzepcore<major>) and the files to build against it (libzepcore-dev).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Debian's Python, which has python3-numpy and python3-pytest: the Python module's tests and the
# reference's header filter run on it.
set(ZEP_PYTHON /usr/bin/python3 CACHE FILEPATH "Python for the module's tests and the docs filter")

set(ZEP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zepcore)

install(TARGETS zepcore EXPORT zepcoreTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zepcore.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT zepcoreTargets NAMESPACE zepcore:: DESTINATION ${ZEP_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zepcoreConfig.cmake.in ${PROJECT_BINARY_DIR}/zepcoreConfig.cmake
                              INSTALL_DESTINATION ${ZEP_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zepcoreConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zepcoreConfig.cmake ${PROJECT_BINARY_DIR}/zepcoreConfigVersion.cmake
        DESTINATION ${ZEP_CMAKE_DIR} COMPONENT development)

# The pkg-config file names the prefix the files are installed under, which is known only at
# install time (`cmake --install --prefix`, CPack's /usr), so it is written then.
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/zepcore.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/zepcore.pc.in\" \"\${pc}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
" COMPONENT development)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zepcore)
set(CPACK_PACKAGE_VENDOR zepcore)
set(CPACK_PACKAGE_CONTACT "zepcore developers <dev@zepcore.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Painting and imaging engine with a flat C ABI")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Install with DESTDIR so the pkg-config file records /usr, not CPack's staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzepcore${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzepcore-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libzepcore${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
include(CPack)
