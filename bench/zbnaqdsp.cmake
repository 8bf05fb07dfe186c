# Broker command round trips through the dispatcher and receiver threads, in
# process and through zbnaqmux, against bare put and get round trips on the same queues.
zvx_add_bench(zbnaqdsp_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnaqdsp_roundtrip.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbnlink zbnruntimetesting vxbenchqmgr)
if(TARGET zbnaqdsp_bench)
  target_compile_definitions(zbnaqdsp_bench PRIVATE ZBNAQMUX_DIR="$<TARGET_FILE_DIR:zbnaqmux>")
  add_dependencies(zbnaqdsp_bench zbnaqmux avxzxma0 crtvxm strvxm runvxsc)
endif()
