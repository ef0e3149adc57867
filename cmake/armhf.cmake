# 32-bit ARM, hard float (Debian armhf). apt-get install g++-arm-linux-gnueabihf qemu-user googletest
set(TERVOK_TRIPLE arm-linux-gnueabihf)
set(TERVOK_PROCESSOR arm)
set(TERVOK_QEMU qemu-arm)
set(TERVOK_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
