# Cross build for armhf (32-bit Raspberry Pi OS) with crossbuild-essential-armhf and the :armhf
# libraries; see toolchain-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KVELDOR_CROSS_TRIPLET arm-linux-gnueabihf)
set(KVELDOR_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)  # notes on an ABI change of GCC 7.1 that does not concern this code
