# What a package of the program holds, for `cmake --install` and for CPack alike: the program,
# its manual page, the user's README and the changelog compressed as Debian policy asks, the
# copyright file, and a service unit that is installed but neither enabled nor started.
include(GNUInstallDirs)

set(TERVOK_MAINTAINER "Tervok Developers <tervok-devel@lists.tervok.org>"
    CACHE STRING "Maintainer field of the packages: a name and an address that takes mail")

# Every time stamp of a package (the changelog's date, the archive members') is the last
# commit's, or a fixed one outside a git checkout, so that one commit gives one package.
set(TERVOK_SOURCE_DATE_EPOCH "" CACHE STRING
    "Time stamp of the packages, in seconds since 1970 (empty: the last commit's)")
if(TERVOK_SOURCE_DATE_EPOCH)
    set(tervok_source_date_epoch ${TERVOK_SOURCE_DATE_EPOCH})
elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(tervok_source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE tervok_source_date_epoch
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT tervok_source_date_epoch MATCHES "^[0-9]+$")
        set(tervok_source_date_epoch 1766188800) # 2025-12-20 00:00:00 UTC
    endif()
endif()

# The Debian architecture follows the target processor, whatever toolchain file named it.
if(NOT TERVOK_DEB_ARCH)
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" tervok_processor)
    if(tervok_processor MATCHES "^(x86_64|amd64)$")
        set(tervok_deb_arch amd64)
    elseif(tervok_processor MATCHES "^(aarch64|arm64)$")
        set(tervok_deb_arch arm64)
    elseif(tervok_processor MATCHES "^arm")
        include(CheckCXXSourceCompiles)
        check_cxx_source_compiles("#if !defined(__ARM_PCS_VFP)\n#error soft float\n#endif\nint main() {}"
                                  tervok_arm_hard_float)
        if(tervok_arm_hard_float)
            set(tervok_deb_arch armhf)
        else()
            set(tervok_deb_arch armel)
        endif()
    else()
        message(FATAL_ERROR "No Debian architecture is known for the processor "
                            "'${CMAKE_SYSTEM_PROCESSOR}': set TERVOK_DEB_ARCH.")
    endif()
    set(TERVOK_DEB_ARCH ${tervok_deb_arch} CACHE STRING "Debian architecture of the packages")
endif()

set(tervok_docdir ${CMAKE_INSTALL_DATADIR}/doc/tervok)
set(tervok_packaged ${CMAKE_CURRENT_BINARY_DIR}/packaged)
find_program(TERVOK_GZIP gzip REQUIRED)

# The changelog, made from the project's version; the version is native, so it is changelog.gz.
set(ENV{SOURCE_DATE_EPOCH} ${tervok_source_date_epoch}) # string(TIMESTAMP) reads it
string(TIMESTAMP tervok_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${tervok_packaged}/changelog
    "tervok (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- ${TERVOK_MAINTAINER}  ${tervok_changelog_date}\n")

set(tervok_compressed)
foreach(source ${PROJECT_SOURCE_DIR}/tervok.1 ${PROJECT_SOURCE_DIR}/README.md
               ${tervok_packaged}/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(
        OUTPUT ${tervok_packaged}/${name}.gz
        COMMAND ${TERVOK_GZIP} -9 -n -c ${source} > ${tervok_packaged}/${name}.gz
        DEPENDS ${source}
        COMMENT "Compressing ${name}")
    list(APPEND tervok_compressed ${tervok_packaged}/${name}.gz)
endforeach()
add_custom_target(tervok_documents ALL DEPENDS ${tervok_compressed})

install(TARGETS tervok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's and the C start files' version notes are no use in an installed program.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tervok\")")
install(FILES ${tervok_packaged}/tervok.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${tervok_packaged}/README.md.gz ${tervok_packaged}/changelog.gz cmake/copyright
        DESTINATION ${tervok_docdir})
install(FILES cmake/tervok.service DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tervok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TERVOK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "steering demonstrator on a minimal component platform")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "One console program holding a minimal component platform, a steering\n"
    "module and an I/O module. Every 50 ms, on a drift-free grid, the steering\n"
    "module asks the I/O module for position, altitude, speed and waypoint,\n"
    "computes a demand and rewrites one progress line with the wall-clock time.\n"
    "It takes real-time priority and locks its memory where granted, then gives\n"
    "back every privilege. A service unit, not enabled, runs it at boot.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON) # the debug information stays in the build tree
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TERVOK_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program needs the C library alone (tests/budget.sh, case runtime); this is the newest
# symbol version it takes from it on every target, which tests/package.sh checks.
set(TERVOK_LIBC_VERSION 2.34)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${TERVOK_LIBC_VERSION})")
# CPack reads this when it runs: the packages' time stamps come from SOURCE_DATE_EPOCH.
set(CPACK_PROJECT_CONFIG_FILE ${tervok_packaged}/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
    "    set(ENV{SOURCE_DATE_EPOCH} ${tervok_source_date_epoch})\n"
    "endif()\n")
include(CPack)
