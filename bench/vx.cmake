# Bench support: a queue manager under a private root for the benchmarks.
if(ZVX_BENCH)
  add_library(vxbenchqmgr STATIC ${CMAKE_CURRENT_SOURCE_DIR}/vx_bench_qmgr.cpp)
  target_link_libraries(vxbenchqmgr PUBLIC vxwire)
  target_compile_definitions(vxbenchqmgr PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  # The round trip, compiled once and linked with each binding.
  add_library(vxroundtrip OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/vx_roundtrip.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ratio_reporter.cpp)
  target_link_libraries(vxroundtrip PUBLIC vxwire benchmark::benchmark)
endif()

# Put/get round trips through each binding against the bare local-socket round trip,
# and messages moved over a link between two queue managers against the round trip.
foreach(binding server client)
  zvx_add_bench(vx_${binding}_roundtrip_bench SOURCES $<TARGET_OBJECTS:vxroundtrip> LIBS vx${binding} vxbenchqmgr)
  if(TARGET vx_${binding}_roundtrip_bench)
    add_dependencies(vx_${binding}_roundtrip_bench avxzxma0 crtvxm strvxm runvxsc vxtestsw)
  endif()
endforeach()

# Inquire-queue replies per second for 10,000 queues against put/get of as many reply-sized messages.
zvx_add_bench(vx_inquire_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vx_inquire.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/vx_requester.cpp LIBS vxserver vxqm vxbenchqmgr)
if(TARGET vx_inquire_bench)
  add_dependencies(vx_inquire_bench avxzxma0 crtvxm strvxm strvxcsv)
endif()
