# The VST3 module: the framework's wrapper plus a factory of ours in front of it.
#
# The framework's factory lists only the component and the controller; ours wraps it, adds the
# plug-in compatibility class, reports the SDK version the plug-in is certified against and hands
# out the framework's component and controller behind the host boundary guard.
# The framework's entry point is renamed so that ours can take its exported name.

set(_quilven_vst3_wrapper
    "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")

# The module's entry and exit functions are ours too (src/vst3/ModuleEntry_<platform>.cpp): the
# host's shutting down of the module ends the update checks before the framework's own exit runs.
set(_quilven_wrapper_renames
  GetPluginFactory=JuceGetPluginFactory
  ModuleExit=JuceModuleExit
  bundleExit=JuceBundleExit
  InitDll=JuceInitDll
  ExitDll=JuceExitDll)

# On Windows the wrapper marks its functions for export itself (GetPluginFactory through the
# SDK's attribute, InitDll and ExitDll directly), and the linker cannot take back an export the
# code asks for. Turning that mark into a harmless attribute in the wrapper alone leaves the
# DLL exporting only our GetPluginFactory, InitDll and ExitDll.
if(WIN32)
  list(APPEND _quilven_wrapper_renames dllexport=unused)
endif()

# The wrapper is compiled through src/vst3/Vst3Wrapper.cpp, which replaces one allocating piece
# of its audio path first (see there); its own translation unit is not compiled.
set_source_files_properties("${_quilven_vst3_wrapper}"
  TARGET_DIRECTORY Quilven_VST3
  PROPERTIES HEADER_FILE_ONLY TRUE)

set_source_files_properties("${CMAKE_SOURCE_DIR}/src/vst3/Vst3Wrapper.cpp"
  TARGET_DIRECTORY Quilven_VST3
  PROPERTIES COMPILE_DEFINITIONS "${_quilven_wrapper_renames}")

target_include_directories(Quilven_VST3 BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/src/vst3/framework)

target_sources(Quilven_VST3 PRIVATE
  ${CMAKE_SOURCE_DIR}/src/vst3/Vst3Wrapper.cpp
  ${CMAKE_SOURCE_DIR}/src/vst3/CompatibilityFactory.cpp
  ${CMAKE_SOURCE_DIR}/src/vst3/ControllerLifetime.cpp
  ${CMAKE_SOURCE_DIR}/src/vst3/HostBoundaryGuard.cpp
  ${CMAKE_SOURCE_DIR}/src/vst3/HostValues.cpp)

if(WIN32)
  target_sources(Quilven_VST3 PRIVATE ${CMAKE_SOURCE_DIR}/src/vst3/ModuleEntry_windows.cpp)
elseif(APPLE)
  target_sources(Quilven_VST3 PRIVATE ${CMAKE_SOURCE_DIR}/src/vst3/ModuleEntry_mac.cpp)
else()
  target_sources(Quilven_VST3 PRIVATE ${CMAKE_SOURCE_DIR}/src/vst3/ModuleEntry_linux.cpp)
endif()

# The saved-state envelope checks: plain C++, also linked by their own tests and fuzzer.
add_library(quilven_state_envelope STATIC ${CMAKE_SOURCE_DIR}/src/vst3/StateEnvelope.cpp)
target_include_directories(quilven_state_envelope PUBLIC ${CMAKE_SOURCE_DIR}/src)
set_target_properties(quilven_state_envelope PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(Quilven_VST3 PRIVATE quilven_state_envelope)

# The VST2-replacement mode reads the VST2 bank-chunk layout from this header of ours.
target_include_directories(Quilven_VST3 PRIVATE
  ${CMAKE_SOURCE_DIR}/src/vst3/vst2compat
  ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(_quilven_exports "${CMAKE_SOURCE_DIR}/src/vst3/exports.map")
  target_link_options(Quilven_VST3 PRIVATE "-Wl,--version-script=${_quilven_exports}")
  set_property(TARGET Quilven_VST3 APPEND PROPERTY LINK_DEPENDS "${_quilven_exports}")
elseif(WIN32)
  # Shipped without the symbols and debugging sections the static libraries bring along.
  target_link_options(Quilven_VST3 PRIVATE -s)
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
