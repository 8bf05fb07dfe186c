# Queues read with zgtagent's get table (submit to 224 through agfctl) against
# the same inquiry made directly through the stand-in's PCF interface.
zvx_add_bench(zgtagent_get_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgtagent_get.cpp ${CMAKE_CURRENT_LIST_DIR}/vx_requester.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS vxserver vxqm vxbenchqmgr agf_test_process)
if(TARGET zgtagent_get_bench)
  target_compile_definitions(zgtagent_get_bench PRIVATE
    ZGTAGENT="$<TARGET_FILE:zgtagent>" AGFCTL="$<TARGET_FILE:agfctl>"
    ZGTCVXU1_DIR="$<TARGET_FILE_DIR:zgtcvxu1>" VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zgtagent_get_bench zgtagent agfctl zgtcvxu1 avxzxma0 crtvxm strvxm strvxcsv)
endif()
