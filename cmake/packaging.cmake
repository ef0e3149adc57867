# What a package of the program holds, for `cmake --install` and for CPack alike: the program,
# its manual page, the user's README and the changelog compressed as Debian policy asks, the
# copyright file, a service unit that is installed but neither enabled nor started, and the
# maintainer scripts that carry the unit through upgrades, removal and purge.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)

set(TERVOK_MAINTAINER "Tervok Developers <tervok-devel@lists.tervok.org>"
    CACHE STRING "Maintainer field of the packages: a name and an address that takes mail")

# The build's version, and every time stamp of a package (the changelog's date, the archive
# members'), come from the commit built, so that one commit gives one package. A new commit
# configures the build again, so neither goes stale.
tervok_build_version(${PROJECT_VERSION} ${PROJECT_SOURCE_DIR} TERVOK_VERSION tervok_commit_epoch
                     tervok_commit tervok_package_problem)
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(reference HEAD packed-refs ${branch})
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute
                                --git-path ${reference}
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${path}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
        endif()
    endforeach()
endif()
set(TERVOK_SOURCE_DATE_EPOCH "" CACHE STRING
    "Time stamp of the packages, in seconds since 1970 (empty: the commit's)")
if(TERVOK_SOURCE_DATE_EPOCH)
    set(tervok_source_date_epoch ${TERVOK_SOURCE_DATE_EPOCH})
elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(tervok_source_date_epoch $ENV{SOURCE_DATE_EPOCH})
elseif(tervok_commit_epoch)
    set(tervok_source_date_epoch ${tervok_commit_epoch})
else()
    set(tervok_source_date_epoch 1797724800) # 2026-12-20 00:00:00 UTC, the last release
endif()
message(STATUS "Version ${TERVOK_VERSION}")
if(tervok_package_problem)
    message(STATUS "This tree cannot be packaged: ${tervok_package_problem}")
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

# The Debian changelog, from CHANGELOG.md; the version is native, so it is changelog.gz. The
# manual page's footer names the version and the date of the commit.
tervok_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${TERVOK_VERSION}
                        "${tervok_source_date_epoch}" "${tervok_commit}" ${TERVOK_MAINTAINER}
                        ${tervok_packaged}/changelog.new)
# Copied only when they change, so that a new configure does not compress them again.
configure_file(${tervok_packaged}/changelog.new ${tervok_packaged}/changelog COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                                                               ${PROJECT_SOURCE_DIR}/tervok.1)
tervok_utc_time(${tervok_source_date_epoch} "%Y-%m-%d" tervok_page_date)
file(READ ${PROJECT_SOURCE_DIR}/tervok.1 tervok_page)
# The footer names the release, which fits its 80 columns; the build's version, as long as it
# is, has a section of its own.
string(REGEX REPLACE "^\\.TH TERVOK 1 [^ ]+ \"tervok [^\"]*\""
       ".TH TERVOK 1 ${tervok_page_date} \"tervok ${PROJECT_VERSION}\"" tervok_page "${tervok_page}")
string(REGEX REPLACE "This page is that of tervok [^\n]*\\."
       "This page is that of tervok ${TERVOK_VERSION}." tervok_page "${tervok_page}")
file(WRITE ${tervok_packaged}/tervok.1.new "${tervok_page}")
configure_file(${tervok_packaged}/tervok.1.new ${tervok_packaged}/tervok.1 COPYONLY)

set(tervok_compressed)
foreach(source ${tervok_packaged}/tervok.1 ${PROJECT_SOURCE_DIR}/README.md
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

# Every mode is the build's, whatever the umask of whoever builds or installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS tervok RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
# The compiler's and the C start files' version notes are no use in an installed program.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tervok\")")
install(FILES ${tervok_packaged}/tervok.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${tervok_packaged}/README.md.gz ${tervok_packaged}/changelog.gz cmake/copyright
        DESTINATION ${tervok_docdir})
install(FILES cmake/tervok.service DESTINATION lib/systemd/system)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tervok)
set(CPACK_PACKAGE_VERSION ${TERVOK_VERSION})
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
# CPack makes the folders above the installed files with the builder's umask: they are set to
# 0755 once everything is staged, before the archive is made.
set(CPACK_PRE_BUILD_SCRIPTS ${tervok_packaged}/folder_modes.cmake)
file(WRITE ${tervok_packaged}/folder_modes.cmake [=[
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${folders})
    if(IS_DIRECTORY ${folder})
        file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
]=])
# CPack gives the members of the .deb's outer archive the modes its files got from the umask;
# each member header's mode field (8 characters at offset 40) is set to 100644 in place.
set(CPACK_POST_BUILD_SCRIPTS ${tervok_packaged}/member_modes.cmake)
file(WRITE ${tervok_packaged}/member_modes.cmake [=[
foreach(deb ${CPACK_PACKAGE_FILES})
    file(SIZE ${deb} deb_size)
    set(at 8) # after "!<arch>\n"
    while(at LESS deb_size)
        file(READ ${deb} header OFFSET ${at} LIMIT 60)
        string(SUBSTRING "${header}" 48 10 member_size)
        string(STRIP "${member_size}" member_size)
        math(EXPR mode_at "${at} + 40")
        execute_process(COMMAND sh -c "printf '100644  ' | dd of='${deb}' bs=1 seek=${mode_at} conv=notrunc status=none"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot set the member modes of ${deb}")
        endif()
        math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
endforeach()
]=])
set(CPACK_STRIP_FILES ON) # the debug information stays in the build tree
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TERVOK_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program needs the C library alone (tests/budget.sh, case runtime); this is the newest
# symbol version it takes from it on every target, which tests/package.sh checks.
set(TERVOK_LIBC_VERSION 2.34)
# The maintainer scripts call deb-systemd-helper and deb-systemd-invoke.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= ${TERVOK_LIBC_VERSION}), init-system-helpers (>= 1.54~)")
# The unit's life: known on a first install, neither enabled nor started; an upgrade restarts it
# if it runs and leaves it stopped if not; removal stops it; an install over a removal starts it
# if it was enabled; purge forgets it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/preinst ${PROJECT_SOURCE_DIR}/cmake/postinst
    ${PROJECT_SOURCE_DIR}/cmake/prerm ${PROJECT_SOURCE_DIR}/cmake/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack reads this when it runs: the packages' time stamps come from SOURCE_DATE_EPOCH.
set(CPACK_PROJECT_CONFIG_FILE ${tervok_packaged}/CPackProjectConfig.cmake)
# It also refuses a tree whose version cannot order it among the others.
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "if(NOT \"${tervok_package_problem}\" STREQUAL \"\")\n"
    "    message(FATAL_ERROR \"No package of version ${TERVOK_VERSION}: ${tervok_package_problem}\")\n"
    "endif()\n"
    "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
    "    set(ENV{SOURCE_DATE_EPOCH} ${tervok_source_date_epoch})\n"
    "endif()\n")
include(CPack)
