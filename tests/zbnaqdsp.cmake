# End-to-end tests of the broker agent's dispatcher and receiver threads
# against a stand-in queue manager, in process and through zbnaqmux.
zvx_add_test(zbnaqdsp_e2e_test SOURCES zbnaqdsp_e2e_test.cpp LIBS zbnagent_dispatch zbnagent_qmgr_testing vxtesting)
target_compile_definitions(zbnaqdsp_e2e_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zbnaqdsp_e2e_test zbnaqmux avxzxma0 crtvxm strvxm endvxm runvxsc vxtestsw)
