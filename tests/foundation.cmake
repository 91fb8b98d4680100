dz_add_test(tst_task SOURCES tst_task.cpp LIBS dz_protocol)
dz_add_test(tst_config SOURCES tst_config.cpp LIBS BackendInterface)
dz_add_test(tst_secrets SOURCES tst_secrets.cpp LIBS BackendInterface
    RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/with-secret-service)
dz_add_test(tst_application SOURCES tst_application.cpp LIBS dz_app BackendInterfaceplugin contentplugin)
dz_add_test(tst_workerthread SOURCES tst_workerthread.cpp LIBS dz_app)
dz_add_test(tst_startup SOURCES tst_startup.cpp)
add_dependencies(tst_startup dezavuzavazizirer)
# scripts/launch (what scripts/run starts) with the real simulated box and a stand-in client.
dz_add_test(tst_launch SOURCES tst_launch.cpp LIBS Qt6::Network)
add_dependencies(tst_launch remote-box-sim)
dz_add_test(tst_silent_secret_store SOURCES tst_silent_secret_store.cpp LIBS BackendInterface Qt6::DBus
    RUNNER dbus-run-session --)
# A secret store that answers late: the relay on a second private bus holds its answers.
dz_add_test(tst_slow_secret_store SOURCES tst_slow_secret_store.cpp LIBS BackendInterface Qt6::DBus
    RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/on-virtual-display ${CMAKE_CURRENT_SOURCE_DIR}/with-secret-service)
add_dependencies(tst_slow_secret_store dezavuzavazizirer remote-box-sim)
dz_add_test(tst_taskstreamreader SOURCES tst_taskstreamreader.cpp LIBS dz_protocol)
dz_add_test(tst_logging SOURCES tst_logging.cpp LIBS dz_log)
