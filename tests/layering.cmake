# The layering check: sources under zvx/, zbn/, zgt/ and platform/ include only from their
# own folder or from folders below it in the layer order (ZVX_FOLDERS), and the
# README lists the three agents' folders in that order.
string(REPLACE ";" "," layer_order "${ZVX_FOLDERS}")
add_test(NAME layering
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DORDER=${layer_order} -DCHECKED=zvx,zbn,zgt,platform
          -DREADME=${PROJECT_SOURCE_DIR}/README.md -DLISTED=zvx,zbn,zgt
          -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_includes.cmake)
