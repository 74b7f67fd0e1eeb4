# windows_packages: the installer (the bundle and the factory presets) and a plain zip of the
# bundle, side by side in dist/, both named after the project's version. The build's preset
# files come from tools/presets, run under Wine.
find_program(QUILVEN_MAKENSIS makensis REQUIRED)
set(_quilven_dist "${CMAKE_BINARY_DIR}/dist")
set(_quilven_package "Quilven-${PROJECT_VERSION}-windows-x64")
set(_quilven_bundle_dir "$<GENEX_EVAL:$<TARGET_PROPERTY:Quilven_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(_quilven_preset_list "${CMAKE_BINARY_DIR}/installer/presets.nsh")
add_custom_target(windows_packages
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${_quilven_dist}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_quilven_dist}"
  COMMAND ${CMAKE_COMMAND} "-DPRESETS=${QUILVEN_VST3_PRESETS_DIR}" "-DOUTPUT=${_quilven_preset_list}"
          -P "${CMAKE_SOURCE_DIR}/cmake/NsisPresetList.cmake"
  COMMAND ${QUILVEN_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} "-DBUNDLE=${_quilven_bundle_dir}"
          "-DPRESETS=${QUILVEN_VST3_PRESETS_DIR}" "-DPRESET_LIST=${_quilven_preset_list}"
          "-DOUTFILE=${_quilven_dist}/${_quilven_package}-setup.exe"
          "${CMAKE_SOURCE_DIR}/installer/windows/quilven.nsi"
  COMMAND ${CMAKE_COMMAND} -E chdir "${_quilven_bundle_dir}/.."
          ${CMAKE_COMMAND} -E tar cf "${_quilven_dist}/${_quilven_package}.zip" --format=zip Quilven.vst3
  DEPENDS Quilven_VST3 QuilvenPresets "${CMAKE_SOURCE_DIR}/installer/windows/quilven.nsi"
          "${CMAKE_SOURCE_DIR}/cmake/NsisPresetList.cmake"
  VERBATIM)
