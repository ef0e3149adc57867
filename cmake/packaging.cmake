# What a package of the program holds, for `cmake --install` and for CPack alike: the program,
# its manual page compressed, and the README with a copyright file.
include(GNUInstallDirs)

install(TARGETS tervok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

find_program(TERVOK_GZIP gzip REQUIRED)
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tervok.1.gz
    COMMAND ${TERVOK_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/tervok.1 > tervok.1.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/tervok.1
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Compressing the manual page")
add_custom_target(tervok_manual ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/tervok.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tervok.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian architecture: a cross toolchain file names its target's; a native build asks dpkg.
if(NOT TERVOK_DEB_ARCH)
    find_program(TERVOK_DPKG dpkg)
    if(TERVOK_DPKG)
        execute_process(COMMAND ${TERVOK_DPKG} --print-architecture
                        OUTPUT_VARIABLE TERVOK_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tervok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The tervok developers <tervok@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "steering demonstrator on a minimal component platform")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "One console program holding a minimal component platform, a steering module and an I/O\n"
    "module. Every 50 ms, on a drift-free grid, the steering module asks the I/O module for\n"
    "position, altitude, speed and waypoint, computes a demand and rewrites one progress line\n"
    "with the wall-clock time. It takes real-time priority and locks its memory where granted.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON) # the debug information stays in the build tree
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TERVOK_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program needs the C library alone (tests/budget.sh, case runtime); 2.34 is the newest
# symbol version it takes from it on every target, which tests/package.sh checks.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
set(TERVOK_LIBC_VERSION 2.34)
include(CPack)
