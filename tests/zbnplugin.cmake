# The plug-in node in a running broker stand-in: statistics, events, zbndebug;
# and a broker with a 32-bit and a 64-bit group on one segment.
zvx_add_test(zbnplugin_e2e_test SOURCES zbnplugin_e2e_test.cpp LIBS brokertestfixture zbnmodel_agent vxtestclient)
target_include_directories(zbnplugin_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
target_compile_definitions(zbnplugin_e2e_test PRIVATE
  ZBNPNODE64="$<TARGET_FILE:zbnpnode64>" ZBNDEBUG="$<TARGET_FILE:zbndebug>")
add_dependencies(zbnplugin_e2e_test zbnpnode64 zbndebug)

zvx_add_test(zbnplugin32_e2e_test SOURCES zbnplugin32_e2e_test.cpp
  LIBS brokertestfixture zbnmodel_agent FIXTURES broker32)
target_include_directories(zbnplugin32_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
target_compile_definitions(zbnplugin32_e2e_test PRIVATE
  ZBNPNODE64="$<TARGET_FILE:zbnpnode64>" ZBNDEBUG="$<TARGET_FILE:zbndebug>"
  BROKER_MORVENEX32="${CMAKE_BINARY_DIR}/platform/broker/m32/Morvenex32"
  ZBNPNODE32="${CMAKE_BINARY_DIR}/platform/broker/m32/zbnpnode.lil")
add_dependencies(zbnplugin32_e2e_test zbnpnode64 zbndebug)
