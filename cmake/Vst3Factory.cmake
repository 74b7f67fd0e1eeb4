# The VST3 module: the framework's wrapper plus a factory of ours in front of it.
#
# The framework's factory lists only the component and the controller; ours wraps it, adds the
# plug-in compatibility class, reports the SDK version the plug-in is certified against and hands
# out the framework's component and controller behind the host boundary guard.
# The framework's entry point is renamed so that ours can take its exported name.

set(_quilven_vst3_wrapper
    "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

set_source_files_properties("${_quilven_vst3_wrapper}"
  TARGET_DIRECTORY Quilven_VST3
  PROPERTIES COMPILE_DEFINITIONS GetPluginFactory=JuceGetPluginFactory)

target_sources(Quilven_VST3 PRIVATE
  ${CMAKE_SOURCE_DIR}/src/vst3/CompatibilityFactory.cpp
  ${CMAKE_SOURCE_DIR}/src/vst3/HostBoundaryGuard.cpp)

# The VST2-replacement mode reads the VST2 bank-chunk layout from this header of ours.
target_include_directories(Quilven_VST3 PRIVATE
  ${CMAKE_SOURCE_DIR}/src/vst3/vst2compat
  ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(_quilven_exports "${CMAKE_SOURCE_DIR}/src/vst3/exports.map")
  target_link_options(Quilven_VST3 PRIVATE "-Wl,--version-script=${_quilven_exports}")
  set_property(TARGET Quilven_VST3 APPEND PROPERTY LINK_DEPENDS "${_quilven_exports}")
elseif(APPLE)
  target_link_options(Quilven_VST3 PRIVATE
    "-Wl,-exported_symbol,_GetPluginFactory"
    "-Wl,-exported_symbol,_bundleEntry"
    "-Wl,-exported_symbol,_bundleExit")
endif()

# With clang the sanitizer runtimes live in the executable that loads the module, so the module
# leaves their symbols to be found at load time, against the framework's no-undefined rule.
if(QUILVEN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_link_options(Quilven_VST3 PRIVATE "-Wl,-z,undefs")
endif()
