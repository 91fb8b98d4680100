# The TCI server: its protocol alone, the server with a real WebSocket client, and the whole
# program with the simulated box as a digital-mode program uses them.
add_library(dz_test_tci STATIC TciTestClient.h TciTestClient.cpp ToneMeter.h ToneMeter.cpp)
target_link_libraries(dz_test_tci PUBLIC Qt6::Core Qt6::WebSockets Qt6::Test)
target_include_directories(dz_test_tci PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_tci)

dz_add_test(tst_tciprotocol SOURCES tst_tciprotocol.cpp LIBS dz_tci_protocol)
if(TARGET dz_tci)
    dz_add_test(tst_tciserver SOURCES tst_tciserver.cpp
        LIBS dz_tci dz_datagram dz_boxsim_datagram dz_test_tci dz_test_box dz_raw_websocket Qt6::Network
            PkgConfig::OPUS)
endif()
dz_add_test(tst_tciprogram SOURCES tst_tciprogram.cpp LIBS dz_test_tci Qt6::Network TIMEOUT 300)
add_dependencies(tst_tciprogram dezavuzavazizirer remote-box-sim)
