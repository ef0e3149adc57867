# The board's image: ARMv7-A with no operating system, for QEMU's 32-bit virt board (Cortex-A15).
#   apt-get install gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc
#   apt-get install qemu-system-arm     # to run it and its tests
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TERVOK_HOST bare_metal CACHE STRING "The host the build is for: a folder of platform/host")
find_program(TERVOK_BARE_METAL_CXX arm-none-eabi-g++)
if(NOT TERVOK_BARE_METAL_CXX)
    message(FATAL_ERROR "arm-none-eabi-g++ is needed for the board's image: apt-get install "
                        "gcc-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc")
endif()
set(CMAKE_CXX_COMPILER ${TERVOK_BARE_METAL_CXX})
# Nothing links for the target before its start-up code exists: the compiler checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Soft floating point: the system computes with none, and the FPU then needs no enabling.
# picolibc's C++ specs give its C library and headers, and libstdc++'s headers built on them.
set(CMAKE_CXX_FLAGS_INIT
    "-mcpu=cortex-a15 -mthumb -mfloat-abi=soft --specs=picolibcpp.specs")
# The image links its own start-up code and, of the libraries, only picolibc and libgcc: a
# reference to the C++ runtime library (an exception thrown, operator new) fails the link. The
# linker's veneers for a Cortex-A8 erratum, its default for ARMv7-A, are left out: a Cortex-A8 has
# no generic timer, so the image cannot run on one, and a veneer is a call the stack bound's call
# graph does not show (cmake/stack_bound.py refuses it).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -Wl,--no-fix-cortex-a8")
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,--start-group -lc -lgcc -Wl,--end-group")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
