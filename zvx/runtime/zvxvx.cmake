# Middleware access of the queue-manager agent: connection, open queue, messages,
# options, message tag and the PCF codec. One set of objects, two bindings:
# zvxvx (server bindings, zvxlocal) and zvxvxremote (client bindings, zvxremote).
add_library(zvxvxobjects OBJECT
  vx_options.cpp
  vx_message.cpp
  vx_message_tag.cpp
  vx_connection.cpp
  vx_open_queue.cpp
  pcf_message.cpp
  pcf_structure.cpp
  pcf_iterator.cpp
  pcf_parse.cpp)
add_library(zvxvxusage INTERFACE)
target_include_directories(zvxvxusage INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(zvxvxusage INTERFACE zvxruntime vxwire rw)
target_link_libraries(zvxvxobjects PUBLIC zvxvxusage)

add_library(zvxvx $<TARGET_OBJECTS:zvxvxobjects>)
target_link_libraries(zvxvx PUBLIC zvxvxusage vxserver)
add_library(zvxvxremote $<TARGET_OBJECTS:zvxvxobjects>)
target_link_libraries(zvxvxremote PUBLIC zvxvxusage vxclient)

# The binding of the program being linked, for the libraries above the
# middleware access: they are built once and link no binding of their own.
# zvxvxremote when the program links it directly, else zvxvx; so zvxlocal and
# zvxremote differ only in the binding they name.
add_library(zvxbinding INTERFACE)
target_link_libraries(zvxbinding INTERFACE
  zvxvxusage "$<IF:$<IN_LIST:zvxvxremote,$<TARGET_PROPERTY:LINK_LIBRARIES>>,zvxvxremote,zvxvx>")

# The codec and records need no queue manager.
zvx_add_test(zvxvx_test
  SOURCES
    vx_options_test.cpp
    vx_message_test.cpp
    vx_message_tag_test.cpp
    pcf_message_test.cpp
    pcf_iterator_test.cpp
    pcf_fuzz_test.cpp
    vx_header_walk_test.cpp
  LIBS zvxvx)

# Against the stand-in queue manager, started under a private root.
zvx_add_test(zvxvx_qm_test
  SOURCES vx_connection_test.cpp
  LIBS zvxvx vxtesting)
target_compile_definitions(zvxvx_qm_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxvx_qm_test avxzxma0 crtvxm strvxm endvxm dltvxm)

# Fuzzing harness of the codec (docs/building.md, "Fuzzing").
zvx_add_fuzz(zvxpcf LIBS zvxvx zvxfuzztesting)
