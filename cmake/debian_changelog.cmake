# The package's Debian changelog, made from CHANGELOG.md: one entry per release, newest first,
# each "## VERSION (YYYY-MM-DD)" heading with its "- " items. A build that is not a release gets
# an entry of its own version on top, holding the items under "## Unreleased" (or a line naming
# the commit when there are none), dated at the commit.

# Seconds since 1970 of midnight UTC on a date (the days-from-civil count of the proleptic
# Gregorian calendar).
function(tervok_epoch_of_date year month day out)
    # The year starts in March, so that the leap day ends it.
    if(month LESS_EQUAL 2)
        math(EXPR year "${year} - 1")
        math(EXPR month_index "${month} + 9")
    else()
        math(EXPR month_index "${month} - 3")
    endif()
    math(EXPR era "${year} / 400") # dates before the year 0 do not occur
    math(EXPR year_of_era "${year} - ${era} * 400")
    math(EXPR day_of_year "(153 * ${month_index} + 2) / 5 + ${day} - 1")
    math(EXPR day_of_era
         "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR seconds "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
    set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# tervok_utc_time comes from version.cmake.
function(tervok_debian_changelog changes version epoch hash maintainer out_file)
    set(changelog_date "%a, %d %b %Y %H:%M:%S +0000")
    file(STRINGS ${changes} lines)
    set(text "")
    set(section "")    # the version of the section being read; "unreleased" before the first
    set(items "")
    set(section_date "")
    # Each finished section becomes an entry; the unreleased one only in a build that is not a
    # release, where it carries the build's own version.
    macro(finish_section)
        if(section STREQUAL "unreleased")
            if(NOT version STREQUAL base_version)
                if(items STREQUAL "")
                    set(items "  * Build of commit ${hash}.\n")
                endif()
                tervok_utc_time(${epoch} "${changelog_date}" date)
                string(APPEND text "tervok (${version}) unstable; urgency=medium\n\n${items}\n"
                                   " -- ${maintainer}  ${date}\n\n")
            endif()
        elseif(NOT section STREQUAL "")
            tervok_utc_time(${section_date} "${changelog_date}" date)
            string(APPEND text "tervok (${section}) unstable; urgency=medium\n\n${items}\n"
                               " -- ${maintainer}  ${date}\n\n")
        endif()
        set(items "")
    endmacro()
    string(REGEX REPLACE "[+~].*" "" base_version "${version}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^## Unreleased")
            finish_section()
            set(section unreleased)
        elseif(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9]+)-([0-9]+)-([0-9]+)\\)$")
            finish_section()
            set(section ${CMAKE_MATCH_1})
            set(year ${CMAKE_MATCH_2})
            set(month ${CMAKE_MATCH_3})
            set(day ${CMAKE_MATCH_4})
            # A leading zero is dropped: math(EXPR) reads 08 as no number.
            string(REGEX REPLACE "^0" "" month ${month})
            string(REGEX REPLACE "^0" "" day ${day})
            tervok_epoch_of_date(${year} ${month} ${day} section_date)
        elseif(line MATCHES "^## ")
            message(FATAL_ERROR "${changes}: a heading that is neither '## Unreleased' nor "
                                "'## VERSION (YYYY-MM-DD)': ${line}")
        elseif(line MATCHES "^- (.*)$" AND NOT section STREQUAL "")
            string(APPEND items "  * ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^  +(.*)$" AND NOT section STREQUAL "")
            string(APPEND items "    ${CMAKE_MATCH_1}\n")
        endif()
    endforeach()
    finish_section()
    string(REGEX REPLACE "\n\n$" "\n" text "${text}")
    file(WRITE ${out_file} "${text}")
endfunction()
