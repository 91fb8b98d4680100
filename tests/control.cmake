# The control link: channel, event manager, remote settings model and the simulated box.
dz_add_test(tst_tcpclient SOURCES tst_tcpclient.cpp LIBS dz_control Qt6::Network)
dz_add_test(tst_radioeventmanager SOURCES tst_radioeventmanager.cpp LIBS dz_control)
dz_add_test(tst_transmitguard SOURCES tst_transmitguard.cpp LIBS dz_control)
dz_add_test(tst_remoteconfigmodel SOURCES tst_remoteconfigmodel.cpp LIBS BackendInterface BackendInterfaceplugin)
# The simulated box as a process of its own, for the tests that talk to it.
add_library(dz_test_box STATIC SimulatedBox.h SimulatedBox.cpp)
target_link_libraries(dz_test_box PUBLIC Qt6::Core Qt6::Network)
target_include_directories(dz_test_box PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(dz_test_box PRIVATE DZ_BINARY_DIR="${CMAKE_BINARY_DIR}")
dz_warnings(dz_test_box)
add_dependencies(dz_test_box remote-box-sim)

dz_add_test(tst_remotebox SOURCES tst_remotebox.cpp LIBS dz_control dz_test_box Qt6::Network)

# The whole program as its tests drive it: its windows, their items, keys and clicks.
add_library(dz_test_program STATIC RunningProgram.h RunningProgram.cpp)
target_link_libraries(dz_test_program PUBLIC dz_app Qt6::Quick Qt6::Test)
target_include_directories(dz_test_program PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_program)

# The whole program against the simulated box: the assembly's wiring and what a user does.
dz_add_test(tst_assembly SOURCES tst_assembly.cpp
    LIBS dz_app dz_test_program BackendInterfaceplugin contentplugin dz_test_box dz_test_tci dz_test_serial Qt6::Quick)

# The CW window of the whole program against the simulated box: speeds and a link that comes back.
dz_add_test(tst_cwwindowbox SOURCES tst_cwwindowbox.cpp
    LIBS dz_app dz_test_program BackendInterfaceplugin contentplugin dz_test_box Qt6::Quick)

# Settings changed while the program runs: another box, login or TCI port is taken at once.
dz_add_test(tst_livesettings SOURCES tst_livesettings.cpp
    LIBS dz_app dz_test_program BackendInterfaceplugin contentplugin dz_test_box dz_test_tci Qt6::Quick Qt6::Network)

# The standby client of the local relay service, against a listener on loopback.
dz_add_test(tst_cloudclient SOURCES tst_cloudclient.cpp LIBS dz_control Qt6::Network)

# Closing the whole program while every worker is busy, several runs, each a process of its own.
# Runs of the whole program, each a process of its own.
add_library(dz_test_selfrun STATIC SelfRun.h SelfRun.cpp)
target_link_libraries(dz_test_selfrun PUBLIC Qt6::Core Qt6::Test)
target_include_directories(dz_test_selfrun PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_selfrun)

dz_add_test(tst_shutdown SOURCES tst_shutdown.cpp
    LIBS dz_app BackendInterfaceplugin contentplugin dz_test_box dz_test_tci dz_test_serial dz_test_selfrun
         Qt6::Quick
    TIMEOUT 900)

# The transmitter never left on: every source of transmit at every way out, a box that never
# answers, a link that drops while transmitting, the transmit time-out; each a run of its own.
dz_add_test(tst_transmitsafety SOURCES tst_transmitsafety.cpp
    LIBS dz_app BackendInterfaceplugin contentplugin dz_test_box dz_test_tci dz_test_serial dz_test_selfrun
         Qt6::Quick
    TIMEOUT 900)
