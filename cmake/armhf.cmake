# 32-bit ARM, hard float (Debian armhf). apt-get install g++-arm-linux-gnueabihf qemu-user googletest
set(TERVOK_TRIPLE arm-linux-gnueabihf)
set(TERVOK_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
