# End-to-end tests of the broker agent's queue-manager link: connections in
# process and through a real zbnaqmux, open queues, against a stand-in queue manager.
zvx_add_test(zbnaqlink_e2e_test SOURCES zbnaqlink_e2e_test.cpp LIBS zbnlinktesting vxtesting)
target_compile_definitions(zbnaqlink_e2e_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zbnaqlink_e2e_test zbnaqmux avxzxma0 crtvxm strvxm endvxm runvxsc vxtestsw)
