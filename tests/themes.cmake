dz_add_test(tst_themes SOURCES tst_themes.cpp LIBS BackendInterface BackendInterfaceplugin Qt6::Quick)
