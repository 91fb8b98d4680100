dz_add_test(tst_task SOURCES tst_task.cpp LIBS dz_protocol)
dz_add_test(tst_config SOURCES tst_config.cpp LIBS BackendInterface)
dz_add_test(tst_secrets SOURCES tst_secrets.cpp LIBS BackendInterface
    RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/with-secret-service)
