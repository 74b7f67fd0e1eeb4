# What the Windows build adds to the framework's own set-up. Debian's JUCE decodes images with
# the system's libpng and libjpeg, which its CMake support links only on Linux; on Windows they
# are the static libraries scripts/setup-windows.sh builds, found through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILVEN_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
target_link_libraries(Quilven PRIVATE PkgConfig::QUILVEN_IMAGE_CODECS)

# FLAC's headers otherwise declare its functions as imported from a DLL.
target_compile_definitions(Quilven PRIVATE FLAC__NO_DLL)
