dz_add_test(tst_themes SOURCES tst_themes.cpp LIBS BackendInterface BackendInterfaceplugin Qt6::Quick)
dz_add_test(tst_listmodels SOURCES tst_listmodels.cpp LIBS BackendInterface BackendInterfaceplugin Qt6::Quick)
