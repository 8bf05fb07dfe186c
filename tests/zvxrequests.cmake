# On-demand inquiries against a stand-in queue manager: the collection thread
# in process with the request's answers and the queue cursor functions, and
# QMQ_DEF through zvxlocal and agfctl.
zvx_add_test(zvxrequests_standin_test
  SOURCES zvxrequests_standin_test.cpp
  LIBS zvxagent zvxmodeltesting vxtesting)
target_compile_definitions(zvxrequests_standin_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxrequests_standin_test avxzxma0 crtvxm strvxm endvxm strvxcsv endvxcsv runvxsc vxsput vxtestsw)

# A time-out after some replies, with this process's clock slower than the stand-in's.
zvx_add_test(zvxrequests_timeout_test
  SOURCES zvxrequests_timeout_test.cpp
  LIBS zvxagent zvxmodeltesting vxtesting)
target_compile_definitions(zvxrequests_timeout_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxrequests_timeout_test avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput vxtestsw)

zvx_add_test(zvxrequests_e2e_test
  SOURCES zvxrequests_e2e_test.cpp
  LIBS agf_test_process vxtesting agfbase)
target_compile_definitions(zvxrequests_e2e_test PRIVATE
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxrequests_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput)

# The channel, namelist, connection and listener inquiries against the stand-in.
zvx_add_test(zvxinquiries_standin_test
  SOURCES zvxinquiries_standin_test.cpp
  LIBS zvxagent zvxmodeltesting vxtesting)
target_compile_definitions(zvxinquiries_standin_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxinquiries_standin_test avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput vxsget vxtestsw)

# The queue-manager status test and its substitute rows.
zvx_add_test(zvxcurstat_standin_test
  SOURCES zvxcurstat_standin_test.cpp
  LIBS zvxaccess zvxmodeltesting vxtesting)
add_dependencies(zvxcurstat_standin_test avxzxma0 crtvxm strvxm endvxm strvxcsv endvxcsv)

# The on-demand tables and QMCH_DEF through zvxlocal and agfctl.
zvx_add_test(zvxondemand_e2e_test
  SOURCES zvxondemand_e2e_test.cpp
  LIBS agf_test_process vxtesting agfbase)
target_compile_definitions(zvxondemand_e2e_test PRIVATE
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxondemand_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput vxsget
  vxtestsw)
