# The TCI server's protocol alone.
dz_add_test(tst_tciprotocol SOURCES tst_tciprotocol.cpp LIBS dz_tci_protocol)
