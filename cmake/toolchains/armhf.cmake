# Linux on 32-bit ARM with hardware floating point (Raspberry Pi OS 32-bit,
# Debian armhf), with Debian's cross compiler. The target's own libraries,
# when the tests need them, are Debian's armhf packages installed beside the
# build machine's (multiarch).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUELM_TARGET_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
