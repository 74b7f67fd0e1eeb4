# Cross-building for Windows x64 on Debian with its MinGW-w64 toolchain (posix threads, which
# std::thread needs). Used for the project and for the libraries scripts/setup-windows.sh builds.
#
#   QUILVEN_MINGW_PREFIX  where those libraries are installed (searched before the toolchain's own)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_quilven_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_quilven_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_quilven_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_quilven_triplet}-windres)

# Compiler checks run in projects of their own; they need the same search roots.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILVEN_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${QUILVEN_MINGW_PREFIX} /usr/${_quilven_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libraries only, and the compiler's runtime linked in: otherwise the plug-in and the
# tools would need zlib1.dll, libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll, which
# no user has.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(_quilven_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_quilven_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_quilven_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_quilven_static_runtime}")

# pkg-config (the build machine's) sees only the Windows libraries.
if(QUILVEN_MINGW_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${QUILVEN_MINGW_PREFIX}/lib/pkgconfig:/usr/${_quilven_triplet}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Debian's JUCE package lies outside the search roots above; its juceaide runs on the build machine.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "Debian's JUCE CMake package")

# Windows test executables run under Wine.
find_program(QUILVEN_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(QUILVEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILVEN_WINE})
endif()
