# Shared part of the cross toolchain files: KVELDOR_CROSS_TRIPLET (Debian's GNU triplet) and
# KVELDOR_CROSS_QEMU (the qemu-user program) are set by the file that includes this one. Programs
# built here run under qemu with the target's C library and libraries installed by multiarch
# (libc6:ARCH comes with the :ARCH libraries the build needs). qemu's -L prefix is not used: with
# it, a child that a target program forks dies at once.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KVELDOR_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KVELDOR_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KVELDOR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${KVELDOR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KVELDOR_CROSS_QEMU})
