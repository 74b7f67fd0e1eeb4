# What the Windows build adds to the framework's own set-up. Debian's JUCE decodes images with
# the system's libpng and libjpeg, which its CMake support links only on Linux; on Windows they
# are the static libraries scripts/setup-windows.sh builds, found through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILVEN_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
target_link_libraries(Quilven PRIVATE PkgConfig::QUILVEN_IMAGE_CODECS)

# FLAC's headers otherwise declare its functions as imported from a DLL.
target_compile_definitions(Quilven PRIVATE FLAC__NO_DLL)

# windows_packages: the installer and a plain zip of the bundle, side by side in dist/, both
# named after the project's version.
find_program(QUILVEN_MAKENSIS makensis REQUIRED)
set(_quilven_dist "${CMAKE_BINARY_DIR}/dist")
set(_quilven_package "Quilven-${PROJECT_VERSION}-windows-x64")
set(_quilven_bundle_dir "$<GENEX_EVAL:$<TARGET_PROPERTY:Quilven_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
add_custom_target(windows_packages
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${_quilven_dist}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_quilven_dist}"
  COMMAND ${QUILVEN_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} "-DBUNDLE=${_quilven_bundle_dir}"
          "-DOUTFILE=${_quilven_dist}/${_quilven_package}-setup.exe"
          "${CMAKE_SOURCE_DIR}/installer/windows/quilven.nsi"
  COMMAND ${CMAKE_COMMAND} -E chdir "${_quilven_bundle_dir}/.."
          ${CMAKE_COMMAND} -E tar cf "${_quilven_dist}/${_quilven_package}.zip" --format=zip Quilven.vst3
  DEPENDS Quilven_VST3 "${CMAKE_SOURCE_DIR}/installer/windows/quilven.nsi"
  VERBATIM)
