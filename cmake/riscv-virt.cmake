# The RISC-V board's image: RV64IMAC with no operating system, for QEMU's riscv64 virt board,
# in machine mode. Debian 13 has the C++ library for it (Debian 12 has none):
#   apt-get install gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf \
#       libstdc++-riscv64-unknown-elf-picolibc
#   apt-get install qemu-system-riscv     # to run it and its tests (Debian 12: qemu-system-misc)
# What the boards share is cmake/board-common.cmake's.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TERVOK_HOST riscv_virt CACHE STRING "The host the build is for: a folder of platform/host")
set(tervok_board_compiler riscv64-unknown-elf-g++)
string(CONCAT tervok_board_packages "gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf "
              "libstdc++-riscv64-unknown-elf-picolibc (Debian 13)")
# No floating point, as on the ARM board: the system computes with none (picolibc's rv64imac/lp64
# multilib). The RAM at 0x80000000 is outside the low 2 GB of medlow's absolute addresses: medany
# addresses everything relative to the program counter.
set(CMAKE_CXX_FLAGS_INIT
    "-march=rv64imac_zicsr -mabi=lp64 -mcmodel=medany --specs=picolibcpp.specs")
set(tervok_board_linker_flags "")
include(${CMAKE_CURRENT_LIST_DIR}/board-common.cmake)
