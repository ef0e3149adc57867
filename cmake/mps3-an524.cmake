# The MPS3 AN524 board's image: a Cortex-M33 (ARMv8-M mainline, Thumb only, no MMU) with no
# operating system, for QEMU's mps3-an524 machine.
#   apt-get install gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc
#   apt-get install qemu-system-arm     # to run it and its tests
# What the boards share is cmake/board-common.cmake's.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TERVOK_HOST mps3_an524 CACHE STRING "The host the build is for: a folder of platform/host")
set(tervok_board_compiler arm-none-eabi-g++)
set(tervok_board_packages
    "gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc")
# Soft floating point (picolibc's thumb/v8-m.main/nofp multilib): the system computes with none,
# and the FPU then needs no enabling. picolibc's C++ specs give its C library and headers, and
# libstdc++'s headers built on them.
set(CMAKE_CXX_FLAGS_INIT "-mcpu=cortex-m33 -mthumb -mfloat-abi=soft --specs=picolibcpp.specs")
set(tervok_board_linker_flags "")
include(${CMAKE_CURRENT_LIST_DIR}/board-common.cmake)
