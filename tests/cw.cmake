# CW: the CW window's model, the keyer emulator and the paddle keyer.
dz_add_test(tst_cwmodel SOURCES tst_cwmodel.cpp LIBS BackendInterface)
dz_add_test(tst_winkeydecoder SOURCES tst_winkeydecoder.cpp LIBS dz_keyer)
dz_add_test(tst_cwsidetone SOURCES tst_cwsidetone.cpp LIBS dz_paddle)
