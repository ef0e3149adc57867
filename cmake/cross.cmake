# The part every cross toolchain file shares; the file that includes it sets TERVOK_TRIPLE (the
# GNU triple of Debian's cross compilers), TERVOK_PROCESSOR, TERVOK_QEMU (the qemu-user program
# for the target) and TERVOK_DEB_ARCH (the target's Debian architecture).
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

# Tests run under qemu-user, which finds the target's loader and C library in the sysroot.
find_program(TERVOK_QEMU_PROGRAM ${TERVOK_QEMU})
if(NOT TERVOK_QEMU_PROGRAM)
    message(FATAL_ERROR "${TERVOK_QEMU} is needed to run the tests: apt-get install qemu-user")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${TERVOK_QEMU_PROGRAM} -L /usr/${TERVOK_TRIPLE})

set(TERVOK_DEB_ARCH ${TERVOK_DEB_ARCH} CACHE STRING "Debian architecture of the packages")
