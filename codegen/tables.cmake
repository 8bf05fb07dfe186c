# agf_generate_tables(TARGET <library> PREFIX <prefix> DEFS <file.tbl>...
#                     [LIBS <libraries>...]
#                     [REGISTRY_TARGET <library> REGISTRY_LIBS <libraries>...])
#
# Generates, at build time, the bindings of the tables described by the
# definition files (in registration order) and builds:
#   <TARGET>           row records, row-set classes and push paths of every table;
#                      links the framework stand-in and LIBS (what the definitions
#                      name beyond it, e.g. the memory manager); exposes the
#                      generated headers.
#   <REGISTRY_TARGET>  the registration (agf_table_registry_sources) as a library of
#                      its own; links <TARGET> and REGISTRY_LIBS.
# The generated directory is stored in the target property AGF_TABLES_DIR.
#
# agf_table_registry_sources(<tables target> <variable>)
#
# Sets <variable> to the generated registration of the tables: manager
# construction, CreateQnagf and <prefix>_<t>_init of the tables whose definition
# says "collector yes", and the list <prefix>_table_inits of those tables. Whoever
# compiles them links <tables target> and the collectors, which must provide
# "<prefix>_<t>_agent.h", and depends on <tables target>_generate.
set(AGF_TABLES_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/gen_tables.py CACHE INTERNAL "")

function(agf_generate_tables)
  cmake_parse_arguments(G "" "TARGET;PREFIX;REGISTRY_TARGET" "DEFS;LIBS;REGISTRY_LIBS" ${ARGN})
  if(NOT G_TARGET OR NOT G_PREFIX OR NOT G_DEFS)
    message(FATAL_ERROR "agf_generate_tables needs TARGET, PREFIX and DEFS")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${G_TARGET}_generated)
  set(defs)
  set(headers)
  set(binding_sources)
  set(register_sources)
  set(enabled_register_sources)
  foreach(def IN LISTS G_DEFS)
    get_filename_component(def ${def} ABSOLUTE)
    list(APPEND defs ${def})
    get_filename_component(t ${def} NAME_WE)
    set(n ${out}/${G_PREFIX}_${t})
    list(APPEND headers ${n}_data.h ${n}.h)
    list(APPEND binding_sources ${n}.cpp)
    list(APPEND register_sources ${n}_register.cpp)
    # Whether a table has a collector decides what is compiled, so it is read now.
    file(STRINGS ${def} enabled REGEX "^collector[ \t]+yes")
    if(enabled)
      list(APPEND enabled_register_sources ${n}_register.cpp)
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${defs})
  string(TIMESTAMP stamp "%m/%d/%y %H:%M:%S")
  set(registry ${out}/${G_PREFIX}_tables.h ${out}/${G_PREFIX}_tables.cpp)
  add_custom_command(
    OUTPUT ${headers} ${binding_sources} ${register_sources} ${registry}
    COMMAND ${Python3_EXECUTABLE} ${AGF_TABLES_GENERATOR} --prefix ${G_PREFIX} --out ${out}
            --stamp "${stamp}" ${defs}
    DEPENDS ${AGF_TABLES_GENERATOR} ${defs}
    COMMENT "Generating ${G_PREFIX} table bindings"
    VERBATIM)
  add_custom_target(${G_TARGET}_generate DEPENDS ${headers} ${binding_sources} ${register_sources} ${registry})

  # The row records alone, for code that only needs the layouts.
  add_library(${G_TARGET}_rows INTERFACE)
  add_dependencies(${G_TARGET}_rows ${G_TARGET}_generate)
  target_include_directories(${G_TARGET}_rows INTERFACE ${out} ${PROJECT_SOURCE_DIR})

  add_library(${G_TARGET} STATIC ${binding_sources} ${headers})
  target_link_libraries(${G_TARGET} PUBLIC ${G_TARGET}_rows agf_tables ${G_LIBS})
  set(registry_sources ${out}/${G_PREFIX}_tables.cpp ${enabled_register_sources})
  set_target_properties(${G_TARGET} PROPERTIES
    AGF_TABLES_DIR ${out}
    AGF_TABLES_REGISTRY_SOURCES "${registry_sources}")

  if(G_REGISTRY_TARGET)
    add_library(${G_REGISTRY_TARGET} STATIC ${registry_sources})
    target_link_libraries(${G_REGISTRY_TARGET} PUBLIC ${G_TARGET} ${G_REGISTRY_LIBS})
  endif()
endfunction()

function(agf_table_registry_sources tables variable)
  get_target_property(sources ${tables} AGF_TABLES_REGISTRY_SOURCES)
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
