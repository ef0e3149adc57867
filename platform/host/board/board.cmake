# What the ARM boards share, each board's CMakeLists.txt includes: the counter arithmetic, the
# PL031 and the register helpers are headers; the image's end is chosen here.
set(TERVOK_BOARD_EXIT semihosting CACHE STRING
    "How the image ends: semihosting (status to a debugger or QEMU) or halt (waits for ever)")
set_property(CACHE TERVOK_BOARD_EXIT PROPERTY STRINGS semihosting halt)
if(TERVOK_BOARD_EXIT STREQUAL "semihosting")
    set(tervok_board_exit ${CMAKE_CURRENT_LIST_DIR}/Exit_Semihosting.cpp)
elseif(TERVOK_BOARD_EXIT STREQUAL "halt")
    set(tervok_board_exit ${CMAKE_CURRENT_LIST_DIR}/Exit_Halt.cpp)
else()
    message(FATAL_ERROR "TERVOK_BOARD_EXIT is semihosting or halt, not '${TERVOK_BOARD_EXIT}'")
endif()
