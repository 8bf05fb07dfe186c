# The layering check: sources under zvx/ and platform/ include only from their
# own folder or from folders below it in the layer order (ZVX_FOLDERS).
string(REPLACE ";" "," layer_order "${ZVX_FOLDERS}")
add_test(NAME layering
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DORDER=${layer_order} -DCHECKED=zvx,platform
          -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_includes.cmake)
