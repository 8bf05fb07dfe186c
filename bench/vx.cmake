# Put/get round trips through each binding against the bare local-socket round trip.
foreach(binding server client)
  zvx_add_bench(vx_${binding}_roundtrip_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vx_roundtrip.cpp ${CMAKE_CURRENT_SOURCE_DIR}/vx_bench_qmgr.cpp LIBS vx${binding})
  if(TARGET vx_${binding}_roundtrip_bench)
    target_compile_definitions(vx_${binding}_roundtrip_bench PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
    add_dependencies(vx_${binding}_roundtrip_bench avxzxma0 crtvxm strvxm)
  endif()
endforeach()

# Inquire-queue replies per second for 10,000 queues against put/get of as many reply-sized messages.
zvx_add_bench(vx_inquire_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vx_inquire.cpp ${CMAKE_CURRENT_SOURCE_DIR}/vx_bench_qmgr.cpp LIBS vxserver vxqm)
if(TARGET vx_inquire_bench)
  target_compile_definitions(vx_inquire_bench PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(vx_inquire_bench avxzxma0 crtvxm strvxm strvxcsv)
endif()
