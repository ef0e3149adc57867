# The ARMv8-M mainline processor, for the boards built on it: its start-up (the vector table, the
# reset with the stack's limit, the fault report). A board's CMakeLists.txt includes this, makes
# its tervok_host_<host> layer, and calls tervok_armv8m_image with its linker script for each
# image.

# An image: the system, the processor's start-up and the board's host, linked by the board's
# script with the link options given after OPTIONS (a test image's symbols in place of the
# script's).
function(tervok_armv8m_image target board_script)
    cmake_parse_arguments(PARSE_ARGV 2 image "" "" "OPTIONS")
    add_executable(${target} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Start.cpp)
    target_link_libraries(${target} PRIVATE tervok_text tervok_platform tervok_steering tervok_io
                                            tervok_host_${TERVOK_HOST} tervok_no_cxx_runtime)
    target_link_options(${target} PRIVATE -T${board_script} -Wl,--gc-sections
                                          -Wl,-Map=${CMAKE_BINARY_DIR}/${target}.map
                                          -Wl,--no-warn-rwx-segments ${image_OPTIONS})
    # At the top of the build, where the Linux program is too.
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${board_script}
                                               RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
