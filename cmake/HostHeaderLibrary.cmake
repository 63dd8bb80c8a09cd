# pimbrook_host_header_library(TARGET FOLDER): the build machine's copy of a header-only library
# as an imported target, for a cross build that finds no copy for its target. Only the library's
# own folder (/usr/include/FOLDER) is linked into the build folder: adding /usr/include itself
# would put the build machine's C headers before the cross compiler's.
function(pimbrook_host_header_library target folder)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} not found: ${target} is needed")
  endif()
  set(staged ${CMAKE_BINARY_DIR}/host-headers/${folder})
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK /usr/include/${folder} ${staged}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${staged})
endfunction()
