# The ARMv7-A processor, for the boards built on it: its timer's host services and its start-up,
# and the image's stacks bounded from each of its entries. A board's CMakeLists.txt includes this
# and calls tervok_armv7a_image with its own host's sources and linker script.

# The image tervok: the system, the processor's start-up and timer, the board's sources given,
# linked by the board's script, whose symbols bound the stacks: the loop's from the reset handler
# (and from the report of a start in User mode), the exception stack's from the exception report.
function(tervok_armv7a_image board_script)
    set(processor ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    add_library(tervok_host_${TERVOK_HOST} OBJECT ${processor}/Armv7a_Timer.cpp ${ARGN})
    target_link_libraries(tervok_host_${TERVOK_HOST} PUBLIC tervok_common_flags
                                                     PRIVATE tervok_no_cxx_runtime)
    add_executable(tervok ${processor}/Start.cpp)
    target_link_libraries(tervok PRIVATE tervok_text tervok_platform tervok_steering tervok_io
                                         tervok_host_${TERVOK_HOST} tervok_no_cxx_runtime)
    target_link_options(tervok PRIVATE -T${board_script} -Wl,--gc-sections
                                       -Wl,-Map=${CMAKE_BINARY_DIR}/tervok.map
                                       -Wl,--no-warn-rwx-segments)
    # At the top of the build, where the Linux program is too.
    set_target_properties(tervok PROPERTIES LINK_DEPENDS ${board_script}
                                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    tervok_stack_bound(tervok --entry board_start:stack --entry board_unprivileged_start:stack
        --entry board_exception:exception
        --limit stack=board_stack_bottom..board_stack_top
        --limit exception=board_stack_top..board_exception_stack_top)
endfunction()
