# End to end: brokers with execution groups under a private root, driven by
# vxsibrk, vxsistart and vxsistop.
zvx_add_test(broker_e2e_test SOURCES broker_e2e_test.cpp LIBS brokertestfixture vxtestclient)
target_include_directories(broker_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)

# A broker with a 64-bit and a 32-bit execution group; the 32-bit one runs under
# the emulator qemu-i386 (this machine's kernel runs no 32-bit programs).
zvx_add_test(broker32_e2e_test SOURCES broker32_e2e_test.cpp LIBS brokertestfixture FIXTURES broker32)
target_include_directories(broker32_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
target_compile_definitions(broker32_e2e_test PRIVATE
  BROKER_MORVENEX32="${CMAKE_BINARY_DIR}/platform/broker/m32/Morvenex32"
  BROKER_TEST_PLUGIN32="${CMAKE_BINARY_DIR}/platform/broker/m32/zbnptest.lil")

# The broker's administration face: commands, registrations, publications and
# vxsibrk's verbs against a running qfnbroker.
zvx_add_test(broker_admin_e2e_test SOURCES broker_admin_e2e_test.cpp LIBS brokertestfixture brokeradmin vxtestclient)
target_include_directories(broker_admin_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)

# The broker stand-in's time limits and deployment changes cut short: hung check
# runs, a stopped queue manager or broker, a full file system, a killed broker.
zvx_add_test(broker_limits_e2e_test SOURCES broker_limits_e2e_test.cpp LIBS brokertestfixture vxtestclient)
target_include_directories(broker_limits_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
