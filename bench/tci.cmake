# The TCI server: building a receive frame, receive audio from the datagram channel to the TCI
# client, and a client's frequency to the control socket.
if(TARGET dz_tci)
    dz_add_bench(bench_tci SOURCES bench_tci.cpp LIBS dz_tci dz_datagram dz_control Qt6::Network Qt6::WebSockets)
endif()
