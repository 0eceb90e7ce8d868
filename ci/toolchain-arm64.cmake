# Cross build for arm64 (64-bit Raspberry Pi OS) with crossbuild-essential-arm64 and the :arm64
# libraries; see toolchain-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KVELDOR_CROSS_TRIPLET aarch64-linux-gnu)
set(KVELDOR_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake)
