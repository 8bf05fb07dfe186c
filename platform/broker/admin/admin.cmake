# The broker's administration face (in qfnbroker): XML commands on its
# administration queue, registrations on its control queue, its publications.
add_library(brokeradmin
  admin/xml.cpp
  admin/rfh2.cpp
  admin/pubsub.cpp
  admin/commands.cpp
  admin/core.cpp
  admin/face.cpp
  admin/administration.cpp
  admin/statistics.cpp
  admin/statistics_schedule.cpp
  admin/statistics_publisher.cpp)
target_link_libraries(brokeradmin PUBLIC brokertools vxserver)

zvx_add_test(brokeradmin_test
  SOURCES admin/admin_test.cpp admin/admin_fuzz_test.cpp admin/statistics_test.cpp
  LIBS brokeradmin)
# Compiled on its own in the unity build: its attr and parsed helpers differ from admin_test.cpp's.
set_source_files_properties(admin/statistics_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
