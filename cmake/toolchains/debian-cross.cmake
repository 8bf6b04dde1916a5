# What every Debian cross build shares, once the target's toolchain file has
# named its processor and QUELM_TARGET_TRIPLET: the compilers TRIPLET-gcc and
# TRIPLET-g++. CMake then looks for libraries in the target's multiarch
# folders (/usr/lib/TRIPLET), never in the build machine's.
set(CMAKE_C_COMPILER ${QUELM_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUELM_TARGET_TRIPLET}-g++)

# pkg-config reads the target's .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QUELM_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
