# Includes name their folder ("link/Frame.h"), yet a folder's headers stay visible only to the
# targets that link its target, so the includes can still run only the way the links do: each
# folder is put on the include path through a directory of its own that holds just a link to it.
#   pyrmeld_folder_headers(TARGET [FOLDER])   FOLDER defaults to the current source directory
function(pyrmeld_folder_headers target)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 1)
    cmake_path(ABSOLUTE_PATH ARGV1 BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE folder)
  endif()
  cmake_path(GET folder FILENAME name)
  set(face ${CMAKE_BINARY_DIR}/folders/${name})
  if(NOT IS_SYMLINK ${face}/${name})
    file(MAKE_DIRECTORY ${face})
    file(CREATE_LINK ${folder} ${face}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${face})
endfunction()
