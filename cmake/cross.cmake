# The part every cross toolchain file of this project shares; the file that includes it sets
# TERVOK_TRIPLE (the GNU triple of Debian's cross compilers) and TERVOK_PROCESSOR. The package's
# architecture and the emulator that runs the tests follow from the processor, as they do for
# any other toolchain file (an SDK's, say).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TERVOK_PROCESSOR})
set(CMAKE_C_COMPILER ${TERVOK_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TERVOK_TRIPLE}-g++)

# Debian installs each cross sysroot in /usr/<triple>; libraries and headers come from there
# only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TERVOK_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Where qemu-user finds the target's loader and C library.
set(TERVOK_TARGET_ROOT /usr/${TERVOK_TRIPLE})
