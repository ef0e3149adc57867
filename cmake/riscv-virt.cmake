# The RISC-V board's image: RV64IMAC with no operating system, for QEMU's riscv64 virt board,
# in machine mode. Debian 13 has the C++ library for it (Debian 12 has none):
#   apt-get install gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf \
#       libstdc++-riscv64-unknown-elf-picolibc
#   apt-get install qemu-system-riscv     # to run it and its tests (Debian 12: qemu-system-misc)
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TERVOK_HOST riscv_virt CACHE STRING "The host the build is for: a folder of platform/host")
find_program(TERVOK_RISCV_CXX riscv64-unknown-elf-g++)
if(NOT TERVOK_RISCV_CXX)
    message(FATAL_ERROR "riscv64-unknown-elf-g++ is needed for the RISC-V board's image: apt-get "
                        "install gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf "
                        "libstdc++-riscv64-unknown-elf-picolibc (Debian 13)")
endif()
set(CMAKE_CXX_COMPILER ${TERVOK_RISCV_CXX})
# Nothing links for the target before its start-up code exists: the compiler checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No floating point, as on the ARM board: the system computes with none (picolibc's rv64imac/lp64
# multilib). The RAM at 0x80000000 is outside the low 2 GB of medlow's absolute addresses: medany
# addresses everything relative to the program counter.
set(CMAKE_CXX_FLAGS_INIT
    "-march=rv64imac_zicsr -mabi=lp64 -mcmodel=medany --specs=picolibcpp.specs")
# The image links its own start-up code and, of the libraries, only picolibc and libgcc: a
# reference to the C++ runtime library (an exception thrown, operator new) fails the link.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib")
set(CMAKE_CXX_STANDARD_LIBRARIES "-Wl,--start-group -lc -lgcc -Wl,--end-group")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
