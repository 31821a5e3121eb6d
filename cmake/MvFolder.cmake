# Declares the object library of one product folder: every .cpp in the folder
# (and in the platform backend that fits the target) is part of it.
# Usage inside a folder: mv_folder(<name> [DEPS libs...])
function(mv_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name}_deps INTERFACE)
  target_include_directories(${name}_deps INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_deps INTERFACE Threads::Threads ${ARG_DEPS})
  if(srcs)
    add_library(${name} OBJECT ${srcs})
    target_link_libraries(${name} PUBLIC ${name}_deps)
  endif()
endfunction()
