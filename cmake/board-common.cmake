# What the boards' toolchain files share (cmake/bare-metal.cmake, cmake/mps3-an524.cmake,
# cmake/riscv-virt.cmake), included by each after it sets:
#   tervok_board_compiler      its C++ compiler, such as arm-none-eabi-g++
#   tervok_board_packages      the Debian packages that bring the compiler and its libraries
#   tervok_board_linker_flags  the linker's flags the board needs beyond those here (may be empty)
# and CMAKE_SYSTEM_PROCESSOR, TERVOK_HOST and CMAKE_CXX_FLAGS_INIT.
set(CMAKE_SYSTEM_NAME Generic)
find_program(TERVOK_BOARD_CXX ${tervok_board_compiler})
if(NOT TERVOK_BOARD_CXX)
    message(FATAL_ERROR "${tervok_board_compiler} is needed for the board's image: apt-get install "
                        "${tervok_board_packages}")
endif()
set(CMAKE_CXX_COMPILER ${TERVOK_BOARD_CXX})
# Nothing links for the target before its start-up code exists: the compiler checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The image links its own start-up code and, of the libraries, only picolibc and libgcc: a
# reference to the C++ runtime library (an exception thrown, operator new) fails the link.
string(STRIP "-nostdlib ${tervok_board_linker_flags}" CMAKE_EXE_LINKER_FLAGS_INIT)
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,--start-group -lc -lgcc -Wl,--end-group")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
