dz_add_bench(bench_datagram SOURCES bench_datagram.cpp LIBS dz_datagram_codec)
if(TARGET dz_audio)
    dz_add_bench(bench_mouth_to_wire SOURCES bench_mouth_to_wire.cpp
        LIBS dz_datagram dz_boxsim_datagram BackendInterface Qt6::Network)
endif()
