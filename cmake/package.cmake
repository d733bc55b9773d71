# What `cmake --install` installs, and the Debian package that CPack makes
# of it (`./build.sh deb`: build/kasm51_VERSION_ARCH.deb): every program of
# src/frontends/, every manual page beside the top CMakeLists.txt, the
# examples under share/doc/kasm51/examples, the README, the copyright file
# and the changelog.
include(GNUInstallDirs)

set(KASM51_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kasm51)

# Every front end is a program of the package: the executable target named
# as its folder in src/frontends/. This runs when the whole project has
# been read, so a front end defined anywhere in it joins.
function(kasm51_install_front_ends)
  file(GLOB folders LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/frontends/*)
  foreach(folder ${folders})
    get_filename_component(name ${folder} NAME)
    if(TARGET ${name})
      get_target_property(type ${name} TYPE)
      if(type STREQUAL "EXECUTABLE")
        install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
      endif()
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kasm51_install_front_ends)

# Manual pages and the changelog are installed compressed, as Debian wants
# them (gzip -9n: no name or time stamp inside, the same bytes every build).
function(kasm51_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
    COMMAND gzip -9nf ${dir}/${name}
    DEPENDS ${source}
    VERBATIM)
endfunction()

file(GLOB KASM51_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*.1)
set(KASM51_COMPRESSED)
foreach(page ${KASM51_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  kasm51_gzip(${page} ${CMAKE_BINARY_DIR}/man/${name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND KASM51_COMPRESSED ${CMAKE_BINARY_DIR}/man/${name}.gz)
endforeach()
kasm51_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
list(APPEND KASM51_COMPRESSED ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_target(kasm51_compressed_docs ALL DEPENDS ${KASM51_COMPRESSED})

install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${KASM51_DOC_DIR})
file(GLOB KASM51_EXAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.asm
     ${CMAKE_SOURCE_DIR}/examples/*.toml)
install(FILES ${KASM51_EXAMPLE_FILES} ${CMAKE_SOURCE_DIR}/examples/Makefile
              ${CMAKE_SOURCE_DIR}/examples/demo.lst ${CMAKE_SOURCE_DIR}/examples/demo.obj
        DESTINATION ${KASM51_DOC_DIR}/examples)
# The graded exercises: each exercise file with its starter code and
# reference solution (docs/GRADING.md).
file(GLOB KASM51_EXERCISE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/exercises/*.toml
     ${CMAKE_SOURCE_DIR}/examples/exercises/*.asm)
install(FILES ${KASM51_EXERCISE_FILES} DESTINATION ${KASM51_DOC_DIR}/examples/exercises)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kasm51)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kasm51 maintainers <maintainers@users.noreply.c-seed-cb4a7023.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-pass assembler for the 8051 microcontrollers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "kasm51 reads one 8051 assembly source and writes the program image as an\n"
       "object file, a listing with a symbol report, and an error file. Its\n"
       "companion kasm51-hex turns the object file into Intel HEX, Motorola\n"
       "S-records or a raw image for a flash programmer or a simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd | lpr")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
