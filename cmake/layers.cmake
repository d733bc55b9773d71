# kasm51_layers(VAR): the library's folders of src/, as src/LAYERS lists
# them (the first word of each line that is not a comment).
function(kasm51_layers var)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${root}/src/LAYERS)
  file(STRINGS ${root}/src/LAYERS lines REGEX "^[a-z]")
  set(folders)
  foreach(line ${lines})
    string(REGEX MATCH "^[a-z]+" folder "${line}")
    list(APPEND folders ${folder})
  endforeach()
  set(${var} ${folders} PARENT_SCOPE)
endfunction()

# kasm51_layer_sources(VAR): the library's sources in those folders, tests
# left out.
function(kasm51_layer_sources var)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  kasm51_layers(layers)
  set(sources)
  foreach(layer ${layers})
    file(GLOB layer_sources CONFIGURE_DEPENDS ${root}/src/${layer}/*.cpp)
    list(APPEND sources ${layer_sources})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
