# The layers of the code, each seeing only the folders of src/ below it:
#   engine (dsp) <- processor (processor, presets) <- editor (editor, and the update check, which
#   sees only its own folder) <- the wrappers, the tools and the tests, which see all of src/.
# A layer's include root holds links to just its folders, so that a file including a header of a
# layer above its own does not compile.

# quilven_layer(<name> <folders of src/...>): the include root ${QUILVEN_LAYER_<name>}.
function(quilven_layer name)
  set(root "${CMAKE_BINARY_DIR}/layers/${name}")
  file(MAKE_DIRECTORY "${root}")
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endforeach()
  set(QUILVEN_LAYER_${name} "${root}" PARENT_SCOPE)
endfunction()

quilven_layer(engine dsp)
quilven_layer(processor dsp processor presets)
quilven_layer(update update)
quilven_layer(editor dsp processor presets editor update)
