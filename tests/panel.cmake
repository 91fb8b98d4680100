# The panel's logic, exercised through Qt Quick Test on the statically linked QML modules.
dz_add_test(tst_panel SOURCES tst_panel.cpp
    LIBS Qt6::QuickTest Qt6::Quick Qt6::QuickControls2 BackendInterfaceplugin contentplugin
    RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/on-virtual-display)
target_compile_definitions(tst_panel PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/qml")
