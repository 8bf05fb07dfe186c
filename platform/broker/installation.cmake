# The simulated installation the broker agent discovers: vxsiinst writes
# registries of both layouts, other components, profile scripts, install
# properties, the package list and the toolkit files; vxsirpm is the package
# list program it installs as /bin/rpm.
foreach(program vxsiinst vxsirpm)
  add_executable(${program} tools/${program}.cpp)
  target_link_libraries(${program} PRIVATE brokertools)
endforeach()
add_dependencies(brokertestfixture vxsiinst vxsirpm)
