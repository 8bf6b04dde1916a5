# Windows on x86-64, with Debian's mingw-w64 cross compiler (its POSIX
# threads variant). The programs it builds run here under wine, which CTest
# starts them with.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUELM_TARGET_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUELM_TARGET_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELM_TARGET_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELM_TARGET_TRIPLET}-windres)

# Libraries and headers come from the target's folder, programs from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUELM_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine's 64-bit loader starts the 64-bit programs itself: /usr/bin/wine would
# take the 32-bit loader wherever one is installed, which on a machine that also
# knows armhf can be the ARM wine (under qemu it hangs).
find_program(QUELM_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(QUELM_WINE64 wine64)
if(NOT QUELM_WINE64)
  set(QUELM_WINE64 wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUELM_WINE64})
# Wine shows this machine's root as drive Z:, where the tests find the
# project's files.
set(QUELM_TEST_PATH_PREFIX "Z:")
