# The worst-case stack of an image, from GCC's figures for the code generated at the link
# (link-time optimisation generates it there), added up by cmake/stack_bound.py along the call
# graph from each entry: the link fails when a stack is reserved below its bound with 25 % to
# spare, or when a frame is dynamic, a call recursive or an indirect call unlisted
# (docs/evidence.md). Only GCC with link-time optimisation writes the figures of the code
# linked; other builds are not bounded.
#   tervok_stack_bound(TARGET ARGUMENTS...)    ARGUMENTS: the tool's --entry, --limit, --library
find_program(TERVOK_PYTHON NAMES python3)
function(tervok_stack_bound target)
    if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_INTERPROCEDURAL_OPTIMIZATION))
        return()
    endif()
    if(NOT TERVOK_PYTHON)
        message(FATAL_ERROR "python3 is needed to bound the stack at the link: apt-get install "
                            "python3 (or configure with -DTERVOK_LTO=OFF, which leaves it unbounded)")
    endif()
    set(figures ${CMAKE_BINARY_DIR}/${target})
    target_link_options(${target} PRIVATE -fstack-usage -fcallgraph-info=su)
    add_custom_command(TARGET ${target} PRE_LINK
        COMMAND ${TERVOK_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/stack_bound.py --forget ${figures})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${TERVOK_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/stack_bound.py
            --ci "${figures}.ltrans*.ltrans.ci" "${figures}.ltrans*.ltrans.su"
            --image $<TARGET_FILE:${target}> --objdump ${CMAKE_OBJDUMP} --nm ${CMAKE_NM}
            --indirect ${PROJECT_SOURCE_DIR}/cmake/stack_indirect.txt --margin 25 ${ARGN}
            --report ${figures}.stack
        VERBATIM)
endfunction()
