# The board's image: ARMv7-A with no operating system, for QEMU's 32-bit virt board (Cortex-A15).
#   apt-get install gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc
#   apt-get install qemu-system-arm     # to run it and its tests
# What the boards share is cmake/board-common.cmake's.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TERVOK_HOST bare_metal CACHE STRING "The host the build is for: a folder of platform/host")
set(tervok_board_compiler arm-none-eabi-g++)
set(tervok_board_packages
    "gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc")
# Soft floating point: the system computes with none, and the FPU then needs no enabling.
# picolibc's C++ specs give its C library and headers, and libstdc++'s headers built on them.
set(CMAKE_CXX_FLAGS_INIT
    "-mcpu=cortex-a15 -mthumb -mfloat-abi=soft --specs=picolibcpp.specs")
# The linker's veneers for a Cortex-A8 erratum, its default for ARMv7-A, are left out: a Cortex-A8
# has no generic timer, so the image cannot run on one, and a veneer is a call the stack bound's
# call graph does not show (cmake/stack_bound.py refuses it).
set(tervok_board_linker_flags -Wl,--no-fix-cortex-a8)
include(${CMAKE_CURRENT_LIST_DIR}/board-common.cmake)
