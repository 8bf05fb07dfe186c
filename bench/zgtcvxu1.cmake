# Put/get round trips through the configuration agent's proxy zgtcvxu1 against
# the same calls made directly through the server bindings.
zvx_add_bench(zgtcvxu1_roundtrip_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgtcvxu1_roundtrip.cpp
  LIBS zgtagent_vx vxserver vxbenchqmgr)
if(TARGET zgtcvxu1_roundtrip_bench)
  target_compile_definitions(zgtcvxu1_roundtrip_bench PRIVATE ZGTCVXU1_DIR="$<TARGET_FILE_DIR:zgtcvxu1>")
  add_dependencies(zgtcvxu1_roundtrip_bench zgtcvxu1 avxzxma0 crtvxm strvxm)
endif()
