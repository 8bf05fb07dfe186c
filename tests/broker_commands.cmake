# The broker stand-in's administration commands on a running broker: change
# commands applied at once, and vxsistop -q ending the broker's queue manager.
zvx_add_test(broker_commands_e2e_test SOURCES broker_commands_e2e_test.cpp LIBS brokertestfixture)
# A running broker whose lock file is removed, renamed or replaced: it takes the
# file again, and every command tells it runs by its pid file or control socket.
zvx_add_test(broker_state_e2e_test SOURCES broker_state_e2e_test.cpp LIBS brokertestfixture)
