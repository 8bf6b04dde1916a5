# Linux on 64-bit ARM (Raspberry Pi OS 64-bit, Debian arm64), with Debian's
# cross compiler. The target's own libraries, when the tests need them, are
# Debian's arm64 packages installed beside the build machine's (multiarch).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUELM_TARGET_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
