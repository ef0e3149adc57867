# The version of a build, from the project's version (the last release) and the commit it is
# built from:
#   a commit tagged v<version>     <version>                    1.0.0
#   any other commit               <version>+git<UTC>.<hash>    1.0.0+git20261220.142155.aa1d25a
#   no git checkout                <version>
# <UTC> is the committer's time of the commit, to the second, so Debian orders a commit's
# version after its predecessors' and after the release it follows; a shallow clone has the
# commit itself, which is all it takes. One commit gives one version on every machine.
#
# Included by the build; also a script, for tests: cmake -DTERVOK_BASE_VERSION=1.0.0
# -DTERVOK_SOURCE_DIR=DIR -P cmake/version.cmake prints the version and the commit's time.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# The UTC time of epoch (seconds since 1970) in format, as string(TIMESTAMP) writes it. That
# reads SOURCE_DATE_EPOCH from the environment, which is the builder's own setting and is put
# back as it was.
function(tervok_utc_time epoch format out)
    set(had_epoch "")
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(had_epoch "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP time "${format}" UTC)
    if(had_epoch STREQUAL "")
        unset(ENV{SOURCE_DATE_EPOCH})
    else()
        set(ENV{SOURCE_DATE_EPOCH} "${had_epoch}")
    endif()
    set(${out} "${time}" PARENT_SCOPE)
endfunction()

# Sets out_version, and out_epoch and out_hash to the commit's time and short hash (empty outside
# git).
function(tervok_build_version base_version source_dir out_version out_epoch out_hash)
    set(version ${base_version})
    set(epoch "")
    set(hash "")
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct:%h --abbrev=7
                        WORKING_DIRECTORY ${source_dir}
                        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                        RESULT_VARIABLE no_commit)
        if(NOT no_commit AND commit MATCHES "^([0-9]+):([0-9a-f]+)$")
            set(epoch ${CMAKE_MATCH_1})
            set(hash ${CMAKE_MATCH_2})
            execute_process(COMMAND ${GIT_EXECUTABLE} tag --points-at HEAD
                            WORKING_DIRECTORY ${source_dir}
                            OUTPUT_VARIABLE tags ERROR_QUIET)
            string(REGEX REPLACE "\n" ";" tags "${tags}")
            if(NOT "v${base_version}" IN_LIST tags)
                tervok_utc_time(${epoch} "%Y%m%d.%H%M%S" stamp)
                set(version "${base_version}+git${stamp}.${hash}")
            endif()
        endif()
    endif()
    set(${out_version} ${version} PARENT_SCOPE)
    set(${out_epoch} "${epoch}" PARENT_SCOPE)
    set(${out_hash} "${hash}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    tervok_build_version(${TERVOK_BASE_VERSION} ${TERVOK_SOURCE_DIR} version epoch hash)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version} ${epoch}")
endif()
