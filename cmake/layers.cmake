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
