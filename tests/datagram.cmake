dz_add_test(tst_datagramcodec SOURCES tst_datagramcodec.cpp LIBS dz_datagram_codec)
dz_add_test(tst_ntppacket SOURCES tst_ntppacket.cpp LIBS dz_datagram_codec)
dz_add_test(tst_networkstatistics SOURCES tst_networkstatistics.cpp LIBS dz_datagram)
dz_add_test(tst_readingpacer SOURCES tst_readingpacer.cpp LIBS dz_datagram)
dz_add_test(tst_boxsimdatagram SOURCES tst_boxsimdatagram.cpp LIBS dz_boxsim_datagram PkgConfig::OPUS)
# The simulated box's datagram side on a loopback address of its own, for the client's tests.
add_library(dz_test_loopback_box STATIC LoopbackBox.h LoopbackBox.cpp)
target_link_libraries(dz_test_loopback_box PUBLIC dz_boxsim_datagram dz_threads BackendInterface Qt6::Network)
target_include_directories(dz_test_loopback_box PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_loopback_box)

if(TARGET dz_audio AND TARGET dz_control)
    dz_add_test(tst_udpclient SOURCES tst_udpclient.cpp
        LIBS dz_datagram dz_control dz_test_loopback_box dz_test_sound BackendInterface Qt6::Network
            log4cplus::log4cplus
        TIMEOUT 400)
endif()
if(TARGET dz_audio)
    dz_add_test(tst_udpthreadpriority SOURCES tst_udpthreadpriority.cpp
        LIBS dz_datagram BackendInterface Qt6::Network REALTIME)
    dz_add_test(tst_transmitpath SOURCES tst_transmitpath.cpp
        LIBS dz_datagram dz_test_loopback_box dz_test_sound BackendInterface Qt6::Network PkgConfig::OPUS)
endif()
