# Run as a script (cmake -DPRESETS=<folder> -DOUTPUT=<file> -P NsisPresetList.cmake) by the
# windows_packages target: names the factory preset files the build wrote, for the installer to
# install and its uninstaller to remove one by one (a user's own presets beside them stay), one
# line each: ${PRESET} "<file name>".
file(GLOB _presets RELATIVE "${PRESETS}" "${PRESETS}/*.vstpreset")
list(SORT _presets)
if(NOT _presets)
  message(FATAL_ERROR "no preset files in ${PRESETS}")
endif()
set(_lines "")
foreach(_preset IN LISTS _presets)
  string(APPEND _lines "\${PRESET} \"${_preset}\"\n")
endforeach()
file(WRITE "${OUTPUT}" "${_lines}")
