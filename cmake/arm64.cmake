# 64-bit ARM (Debian arm64). apt-get install g++-aarch64-linux-gnu qemu-user googletest
set(TERVOK_TRIPLE aarch64-linux-gnu)
set(TERVOK_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
