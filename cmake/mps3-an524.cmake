# The MPS3 AN524 board's image: a Cortex-M33 (ARMv8-M mainline, Thumb only, no MMU) with no
# operating system, for QEMU's mps3-an524 machine.
#   apt-get install gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc
#   apt-get install qemu-system-arm     # to run it and its tests
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TERVOK_HOST mps3_an524 CACHE STRING "The host the build is for: a folder of platform/host")
find_program(TERVOK_BARE_METAL_CXX arm-none-eabi-g++)
if(NOT TERVOK_BARE_METAL_CXX)
    message(FATAL_ERROR "arm-none-eabi-g++ is needed for the board's image: apt-get install "
                        "gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc")
endif()
set(CMAKE_CXX_COMPILER ${TERVOK_BARE_METAL_CXX})
# Nothing links for the target before its start-up code exists: the compiler checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Soft floating point (picolibc's thumb/v8-m.main/nofp multilib): the system computes with none,
# and the FPU then needs no enabling. picolibc's C++ specs give its C library and headers, and
# libstdc++'s headers built on them.
set(CMAKE_CXX_FLAGS_INIT "-mcpu=cortex-m33 -mthumb -mfloat-abi=soft --specs=picolibcpp.specs")
# The image links its own start-up code and, of the libraries, only picolibc and libgcc: a
# reference to the C++ runtime library (an exception thrown, operator new) fails the link.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib")
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,--start-group -lc -lgcc -Wl,--end-group")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
