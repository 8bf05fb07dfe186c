# End to end: zvxlocal takes the accounting messages off the stand-in queue
# manager's accounting queue.
zvx_add_test(zvxaccounting_e2e_test SOURCES zvxaccounting_e2e_test.cpp LIBS vxtesting)
target_compile_definitions(zvxaccounting_e2e_test PRIVATE ZVXLOCAL="$<TARGET_FILE:zvxlocal>")
add_dependencies(zvxaccounting_e2e_test zvxlocal avxzxma0 crtvxm strvxm endvxm dltvxm strvxcsv runvxsc vxsput vxsget)
