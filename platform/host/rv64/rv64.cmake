# The RV64 processor in machine mode, for the boards built on it: its machine timer's host
# services, its start-up (the reset, the trap entry and report, the stack's guard) and its copy
# routine. A board's CMakeLists.txt includes this, makes its tervok_host_<host> layer with
# tervok_rv64_sources, and calls tervok_rv64_image with its linker script for each image.
set(tervok_rv64_sources ${CMAKE_CURRENT_LIST_DIR}/Rv64_Timer.cpp ${CMAKE_CURRENT_LIST_DIR}/Copy.cpp)

# An image: the system, the processor's start-up, the board's host and the sources given (which
# the trap tests add), linked by the board's script.
function(tervok_rv64_image target board_script)
    add_executable(${target} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Start.cpp ${ARGN})
    target_link_libraries(${target} PRIVATE tervok_text tervok_platform tervok_steering tervok_io
                                            tervok_host_${TERVOK_HOST} tervok_no_cxx_runtime)
    target_link_options(${target} PRIVATE -T${board_script} -Wl,--gc-sections
                                          -Wl,-Map=${CMAKE_BINARY_DIR}/${target}.map
                                          -Wl,--no-warn-rwx-segments)
    # At the top of the build, where the Linux program is too.
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${board_script}
                                               RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
