# The serial accessories, each on a real pty pair (socat) that the test drives from the far end.
add_library(dz_test_serial STATIC SerialPeer.h SerialPeer.cpp SerialLineSettings.h SerialLineSettings.cpp)
target_link_libraries(dz_test_serial PUBLIC dz_pty_pair Qt6::Core Qt6::SerialPort)
target_include_directories(dz_test_serial PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_serial)

dz_add_test(tst_winkeyemulator SOURCES tst_winkeyemulator.cpp LIBS dz_keyer dz_test_serial)
dz_add_test(tst_cwcomkeyer SOURCES tst_cwcomkeyer.cpp LIBS dz_paddle dz_test_serial)
if(TARGET dz_audio AND TARGET dz_control)
    dz_add_test(tst_cwkeying SOURCES tst_cwkeying.cpp
        LIBS dz_accessories dz_control dz_test_serial dz_test_box dz_test_sound Qt6::Network)
endif()

dz_add_test(tst_catts2000emulator SOURCES tst_catts2000emulator.cpp LIBS dz_cat dz_test_serial)
dz_add_test(tst_flexcontrol SOURCES tst_flexcontrol.cpp LIBS dz_knob dz_test_serial)
dz_add_test(tst_footswitch SOURCES tst_footswitch.cpp LIBS dz_footswitch dz_test_serial)

# The accessories in the running program, against the simulated box, with Hamlib's rigctl.
dz_add_test(tst_accessoryassembly SOURCES tst_accessoryassembly.cpp
    LIBS dz_app dz_test_serial dz_test_box dz_test_tci BackendInterfaceplugin contentplugin Qt6::Network
    TIMEOUT 300)
add_dependencies(tst_accessoryassembly remote-box-sim)

# The rigctld server on loopback, with Hamlib's rigctl (model 2) as its programs.
dz_add_test(tst_rigctlserver SOURCES tst_rigctlserver.cpp LIBS dz_rigctl Qt6::Network)
