# The whole road at scale: the stand-in given N queues and M channels through
# runvxsc, zvxlocal with its default settings, figures beside their baselines.
zvx_add_bench(zvxagent_scale_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxagent_scale.cpp
  LIBS vxserver vxqm vxcontrol vxbenchqmgr agf
  SMOKE 100:10)
if(TARGET zvxagent_scale_bench)
  target_compile_definitions(zvxagent_scale_bench PRIVATE ZVXLOCAL="$<TARGET_FILE:zvxlocal>")
  add_dependencies(zvxagent_scale_bench zvxlocal avxzxma0 crtvxm strvxm strvxcsv runvxsc)
endif()
