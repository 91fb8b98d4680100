# CW: the CW window's model, the keyer emulator and the paddle keyer.
dz_add_test(tst_cwmodel SOURCES tst_cwmodel.cpp LIBS BackendInterface)
