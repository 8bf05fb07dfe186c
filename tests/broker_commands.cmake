# The broker stand-in's administration commands on a running broker: change
# commands applied at once, and vxsistop -q ending the broker's queue manager.
zvx_add_test(broker_commands_e2e_test SOURCES broker_commands_e2e_test.cpp LIBS brokertestfixture)
