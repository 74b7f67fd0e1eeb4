# Linux packages: `cmake --build build --target package` writes, into build/packages/,
#  - quilven_<version>_amd64.deb: both bundles where Linux hosts look system-wide (/usr/lib/vst3,
#    /usr/lib/lv2), the VST3 presets where VST3 hosts look (/usr/share/vst3/presets) and the
#    render tool in /usr/bin;
#  - Quilven-<version>-linux-x86_64.tar.gz: both bundles and the presets, laid out for a per-user
#    install, with an INSTALL note.
# The version is the project's (CMakeLists.txt). Each is made of its own install component.

set(_quilven_artefacts "$<GENEX_EVAL:$<TARGET_PROPERTY:Quilven_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(_quilven_lv2 "$<GENEX_EVAL:$<TARGET_PROPERTY:Quilven_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(_quilven_package_files "${CMAKE_BINARY_DIR}/packaging")

set(VERSION ${PROJECT_VERSION})
foreach(_file INSTALL copyright changelog)
  configure_file("${CMAKE_SOURCE_DIR}/packaging/${_file}" "${_quilven_package_files}/${_file}" @ONLY)
endforeach()
# Debian wants the change log compressed, reproducibly.
execute_process(COMMAND gzip -9nf "${_quilven_package_files}/changelog")

# System-wide, for the Debian package.
install(DIRECTORY "${_quilven_artefacts}" DESTINATION lib/vst3 COMPONENT system)
install(DIRECTORY "${_quilven_lv2}" DESTINATION lib/lv2 COMPONENT system)
install(DIRECTORY "${QUILVEN_VST3_PRESETS_DIR}/" DESTINATION share/vst3/presets/Harvell/Quilven COMPONENT system)
install(TARGETS quilven-render RUNTIME DESTINATION bin COMPONENT system)
install(FILES "${_quilven_package_files}/copyright" "${_quilven_package_files}/changelog.gz"
        DESTINATION share/doc/quilven COMPONENT system)

# The modules are shipped without their symbol tables, as Debian requires of shared objects.
function(quilven_strip_installed component)
  set(_modules ${ARGN})
  install(CODE "foreach(_module ${_modules})
                  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${_module}\"
                                  COMMAND_ERROR_IS_FATAL ANY)
                endforeach()"
          COMPONENT ${component})
endfunction()
quilven_strip_installed(system lib/vst3/Quilven.vst3/Contents/x86_64-linux/Quilven.so lib/lv2/Quilven.lv2/libQuilven.so)

# Per user, for the archive.
install(DIRECTORY "${_quilven_artefacts}" "${_quilven_lv2}" DESTINATION . COMPONENT user)
install(DIRECTORY "${QUILVEN_VST3_PRESETS_DIR}/" DESTINATION presets/Harvell/Quilven COMPONENT user)
install(FILES "${_quilven_package_files}/INSTALL" DESTINATION . COMPONENT user)
quilven_strip_installed(user Quilven.vst3/Contents/x86_64-linux/Quilven.so Quilven.lv2/libQuilven.so)

set(CPACK_PACKAGE_NAME quilven)
set(CPACK_PACKAGE_VENDOR Harvell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo glue bus compressor (VST3 and LV2 plug-in)")
set(CPACK_PACKAGE_DESCRIPTION "Quilven binds a mix together: a 90 Hz band split, a linked bass
compressor and mid/side compressors with soft knees whose release follows
how dense the material is. This package holds the VST3 and LV2 plug-ins,
their factory presets and quilven-render, which runs the plug-in over
audio files from the command line.")
set(CPACK_PACKAGE_CONTACT "Harvell <${QUILVEN_MAKER_EMAIL}>")
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/packages")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILVEN_MAKER_ADDRESS}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Which component goes into which package, and from which root (packaging/CPackOptions.cmake).
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/packaging/CPackOptions.cmake")
include(CPack)
cpack_add_component(system)
cpack_add_component(user)

# Builds what it packs, then both packages (the framework's own "package" target would build
# every test and benchmark first).
add_custom_target(QuilvenPackages
  COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake"
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "Writing the Debian package and the archive into ${CMAKE_BINARY_DIR}/packages"
  VERBATIM)
add_dependencies(QuilvenPackages Quilven_VST3 Quilven_LV2 QuilvenPresets quilven-render)
