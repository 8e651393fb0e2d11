# tessaro_component(<name> [DEPS <component>...] [LIBS <target>...])
#
# Builds src/<name>/*.cpp into the static library tessaro_<name>, with include paths rooted at
# src/. DEPS name lower components (without the prefix), LIBS outside libraries.
function(tessaro_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  # A component whose code is all in headers (or not written yet) is an interface library.
  set(scope PUBLIC)
  if(sources)
    add_library(tessaro_${name} STATIC ${sources})
  else()
    add_library(tessaro_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(tessaro_${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(tessaro_${name} ${scope} tessaro_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(tessaro_${name} ${scope} ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TESSARO_LIBRARIES tessaro_${name})
endfunction()

# tessaro_python_module(<target> <output dir> <sources>... LIBS <target>...)
#
# A CPython extension module that exports its PyInit function and nothing else.
function(tessaro_python_module target outdir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  Python_add_library(${target} MODULE WITH_SOABI ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  file(WRITE ${script} "{ global: PyInit_${target}; local: *; };\n")
  target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,--exclude-libs,ALL)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    LINK_DEPENDS ${script})
endfunction()
