# End to end: zgtagent's update requests and resource actions against stand-in
# queue managers, local and remote, driven through agfctl in a private root.
zvx_add_test(zgtagent_update_e2e_test SOURCES zgtagent_update_e2e_test.cpp LIBS agf_test_process vxtesting)
target_compile_definitions(zgtagent_update_e2e_test PRIVATE
  ZGTAGENT="$<TARGET_FILE:zgtagent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  ZGTCVXU1_DIR="$<TARGET_FILE_DIR:zgtcvxu1>"
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zgtagent_update_e2e_test zgtagent agfctl zgtcvxu1 avxzxma0 crtvxm strvxm endvxm dltvxm dspvxm
  strvxcsv endvxcsv runvxsc runvxtrm runvxchi vxtestsw vxsput setvxaut avxoamd dspvxfls vxver dspvxver)
