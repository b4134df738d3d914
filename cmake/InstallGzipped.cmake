include_guard(GLOBAL)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Installs SOURCE as NAME.gz into DESTINATION, compressed at build time with gzip -9n as Debian
# wants it: best compression, no name or time stamp inside, so each build gives the same bytes.
function(pyrmeld_install_gzipped source name destination)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/gz/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()
