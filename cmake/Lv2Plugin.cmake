# The LV2 module (Linux): the framework's LV2 wrapper behind a guard of ours (src/lv2/), and the
# description the build writes beside it (tools/lv2-turtle).

target_compile_definitions(Quilven PUBLIC QUILVEN_LV2_URI="${QUILVEN_LV2_URI}")

# The wrapper is compiled through src/lv2/Lv2Wrapper.cpp with its entry points renamed, so that
# the guard's take the exported names; its own translation unit is not compiled.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
  TARGET_DIRECTORY Quilven_LV2
  PROPERTIES HEADER_FILE_ONLY TRUE)

set_source_files_properties("${CMAKE_SOURCE_DIR}/src/lv2/Lv2Wrapper.cpp"
  TARGET_DIRECTORY Quilven_LV2
  PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=JuceLv2Descriptor;lv2ui_descriptor=JuceLv2uiDescriptor")

target_sources(Quilven_LV2 PRIVATE
  ${CMAKE_SOURCE_DIR}/src/lv2/Lv2Wrapper.cpp
  ${CMAKE_SOURCE_DIR}/src/lv2/Lv2Guard.cpp
  ${CMAKE_SOURCE_DIR}/src/lv2/StateText.cpp)

# The framework's settings header names the plug-in after itself unless the URI is defined
# before it is read; the shared code reads that header too.
target_compile_definitions(Quilven PUBLIC JucePlugin_LV2URI="${QUILVEN_LV2_URI}")

# Only the two LV2 entry points are exported; without the script the module exports the
# framework's symbols too, some of them unique symbols that keep it loaded after dlclose.
set(_quilven_lv2_exports "${CMAKE_SOURCE_DIR}/src/lv2/exports.map")
target_link_options(Quilven_LV2 PRIVATE "-Wl,--version-script=${_quilven_lv2_exports}")
set_property(TARGET Quilven_LV2 APPEND PROPERTY LINK_DEPENDS "${_quilven_lv2_exports}")

# As for the VST3 module: with clang the sanitizer runtimes live in the host executable.
if(QUILVEN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_link_options(Quilven_LV2 PRIVATE "-Wl,-z,undefs")
endif()

# The description writer, run by the framework after the module is linked.
set_target_properties(juce_lv2_helper PROPERTIES OUTPUT_NAME quilven-lv2-turtle)
target_link_libraries(juce_lv2_helper PRIVATE quilven_plugin)
target_include_directories(juce_lv2_helper PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(juce_lv2_helper PRIVATE
  QUILVEN_MAKER_NAME="Harvell"
  QUILVEN_MAKER_ADDRESS="${QUILVEN_MAKER_ADDRESS}"
  QUILVEN_MAKER_EMAIL="${QUILVEN_MAKER_EMAIL}"
  QUILVEN_VERSION="${PROJECT_VERSION}"
  QUILVEN_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  QUILVEN_VERSION_PATCH=${PROJECT_VERSION_PATCH})
