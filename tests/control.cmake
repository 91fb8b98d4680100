# The control link: channel, event manager, remote settings model and the simulated box.
dz_add_test(tst_tcpclient SOURCES tst_tcpclient.cpp LIBS dz_control Qt6::Network)
dz_add_test(tst_radioeventmanager SOURCES tst_radioeventmanager.cpp LIBS dz_control)
dz_add_test(tst_remoteconfigmodel SOURCES tst_remoteconfigmodel.cpp LIBS BackendInterface BackendInterfaceplugin)
dz_add_test(tst_remotebox SOURCES tst_remotebox.cpp LIBS dz_control Qt6::Network)
add_dependencies(tst_remotebox remote-box-sim)
