# The simulated installation the broker agent discovers: vxsiinst writes
# registries of both layouts, other components, profile scripts, install
# properties, the package list and the toolkit files; vxsirpm is the package
# list program it installs as /bin/rpm.
foreach(program vxsiinst vxsirpm)
  add_executable(${program} tools/${program}.cpp)
  target_link_libraries(${program} PRIVATE brokertools)
endforeach()
add_dependencies(brokertestfixture vxsiinst vxsirpm)

# The administration commands of the installation: vxsistart and vxsistop also
# start and stop configuration managers (qfnconfigmgr) and user name servers
# (qfnuns, the same program under its own name); vxsichange is every change
# command under the names it is linked as; the "fvxps" names act on the
# publish/subscribe registry.
add_library(brokercommands tools/admin.cpp)
target_link_libraries(brokercommands PUBLIC brokertools)
target_link_libraries(vxsistart PRIVATE brokercommands)
target_link_libraries(vxsistop PRIVATE brokercommands)
foreach(program qfnconfigmgr vxsichange)
  set(source tools/${program}.cpp)
  if(program STREQUAL "qfnconfigmgr")
    set(source tools/qfncomponent.cpp)
  endif()
  add_executable(${program} ${source})
  target_link_libraries(${program} PRIVATE brokercommands)
endforeach()
function(broker_program_names target)
  foreach(name ${ARGN})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_DIR:${target}>/${name})
  endforeach()
endfunction()
broker_program_names(qfnconfigmgr qfnuns)
broker_program_names(vxsistart fvxpsstart)
broker_program_names(vxsistop fvxpsstop)
broker_program_names(vxsichange vxsichangetrace vxsichangeflowstats vxsichangebroker vxsichangeproperties
  fvxpschangetrace fvxpschangeflowstats fvxpschangebroker)
add_dependencies(brokertestfixture qfnconfigmgr vxsichange)
zvx_add_test(broker_commands_test SOURCES tools/admin_test.cpp LIBS brokertestfixture)
