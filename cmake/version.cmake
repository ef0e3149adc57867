# The version of a build, from the project's version (the last release) and the commit it is
# built from:
#   a commit tagged v<version>, unchanged     <version>                          1.1.0
#   any other commit                          <version>+git<N>.<UTC>.<hash>      1.0.0+git77.20261221.044949.bbc5842
#     with changes to tracked files           ... .modified
#     in a shallow clone                      <version>+git0.<UTC>.<hash>.shallow
#   a git archive export                      <version>~export.<UTC>.<hash>
#   no git and no export                      <version>~nogit
# <N> is the count of commits in the history of the commit, which grows along history whatever the
# committers' clocks say, so Debian orders every commit's version after its ancestors' and after
# the release they follow. The version it starts from is the last release, so that a release orders
# after every build before it, whatever scheme made that build's version: the builds before 1.1.0
# had versions of other forms (tests/earlier_versions), which 1.1.0 and its builds order after.
# <UTC> is the commit's committer time, to the second, and the hash names it. A shallow clone
# cannot count its history: its version orders before every counted one, and it cannot be packaged.
# An export (`git archive`) carries its commit's time and hash (cmake/commit, filled in by git
# through .gitattributes' export-subst) but not the count; a '~' orders it, and a tree with
# neither, before the release, so that neither ever passes for the release nor replaces a counted
# build. One commit gives one version on every machine, whatever its time zone.
#
# Included by the build; also a script, for tests: cmake -DTERVOK_BASE_VERSION=1.1.0
# -DTERVOK_SOURCE_DIR=DIR -P cmake/version.cmake prints the version, the commit's time, and
# SOURCE_DATE_EPOCH as the environment holds it afterwards.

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

# Runs git in source_dir; out is its output, empty when it fails.
function(tervok_git source_dir out)
    execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${source_dir}
                    OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(failed)
        set(output "")
    endif()
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

# Sets out_version; out_epoch and out_hash to the commit's time and short hash (empty where
# unknown); out_problem to why the tree may not be packaged (empty when it may).
function(tervok_build_version base_version source_dir out_version out_epoch out_hash out_problem)
    set(version "${base_version}~nogit")
    set(epoch "")
    set(hash "")
    set(problem "")
    find_package(Git QUIET)
    set(top "")
    if(GIT_FOUND)
        tervok_git(${source_dir} top rev-parse --show-toplevel)
    endif()
    file(REAL_PATH "${source_dir}" source_real)
    if(top AND EXISTS "${top}")
        file(REAL_PATH "${top}" top)
    endif()
    if(top STREQUAL source_real)
        tervok_git(${source_dir} commit log -1 --format=%ct:%h --abbrev=7)
        if(commit MATCHES "^([0-9]+):([0-9a-f]+)$")
            set(epoch ${CMAKE_MATCH_1})
            set(hash ${CMAKE_MATCH_2})
            tervok_git(${source_dir} shallow rev-parse --is-shallow-repository)
            tervok_git(${source_dir} count rev-list --count HEAD)
            tervok_git(${source_dir} changes status --porcelain --untracked-files=no)
            tervok_git(${source_dir} tags tag --points-at HEAD)
            string(REGEX REPLACE "\n" ";" tags "${tags}")
            if("v${base_version}" IN_LIST tags AND changes STREQUAL "" AND NOT shallow STREQUAL "true")
                set(version ${base_version})
            else()
                tervok_utc_time(${epoch} "%Y%m%d.%H%M%S" stamp)
                if(shallow STREQUAL "true")
                    set(version "${base_version}+git0.${stamp}.${hash}.shallow")
                    string(CONCAT problem "a shallow clone cannot count the commits of its "
                                  "history, which the version is made of: git fetch --unshallow, "
                                  "then configure again")
                else()
                    set(version "${base_version}+git${count}.${stamp}.${hash}")
                endif()
                if(NOT changes STREQUAL "")
                    string(APPEND version ".modified")
                endif()
            endif()
        endif()
    elseif(EXISTS ${source_dir}/cmake/commit)
        file(STRINGS ${source_dir}/cmake/commit exported LIMIT_COUNT 1)
        if(exported MATCHES "^([0-9]+) ([0-9a-f]+)$")
            set(epoch ${CMAKE_MATCH_1})
            set(hash ${CMAKE_MATCH_2})
            tervok_utc_time(${epoch} "%Y%m%d.%H%M%S" stamp)
            set(version "${base_version}~export.${stamp}.${hash}")
        endif()
    endif()
    set(${out_version} ${version} PARENT_SCOPE)
    set(${out_epoch} "${epoch}" PARENT_SCOPE)
    set(${out_hash} "${hash}" PARENT_SCOPE)
    set(${out_problem} "${problem}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    tervok_build_version(${TERVOK_BASE_VERSION} ${TERVOK_SOURCE_DIR} version epoch hash problem)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version} ${epoch} $ENV{SOURCE_DATE_EPOCH}")
endif()
