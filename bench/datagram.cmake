dz_add_bench(bench_datagram SOURCES bench_datagram.cpp LIBS dz_datagram_codec)
if(TARGET dz_audio)
    dz_add_bench(bench_mouth_to_wire SOURCES bench_mouth_to_wire.cpp
        LIBS dz_datagram dz_boxsim_datagram BackendInterface Qt6::Network)
endif()
# Receive audio over a bad link, played on the virtual sound devices of the tests.
if(TARGET dz_audio)
    dz_add_bench(bench_rx_loss
        SOURCES bench_rx_loss.cpp ${PROJECT_SOURCE_DIR}/tests/VirtualSoundDevices.cpp
        LIBS dz_datagram dz_boxsim_datagram BackendInterface Qt6::Network)
    target_include_directories(bench_rx_loss PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
# Mouth to ear through the simulated box's echo, on the virtual sound devices of the tests.
if(TARGET dz_audio)
    dz_add_bench(bench_mouth_to_ear
        SOURCES bench_mouth_to_ear.cpp ${PROJECT_SOURCE_DIR}/tests/VirtualSoundDevices.cpp
        LIBS dz_datagram dz_boxsim_datagram BackendInterface Qt6::Network)
    target_include_directories(bench_mouth_to_ear PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
