# The TCI server: building a receive frame, receive audio from the datagram channel to the TCI
# client, and a client's frequency to the control socket.
if(TARGET dz_tci)
    dz_add_bench(bench_tci SOURCES bench_tci.cpp LIBS dz_tci dz_datagram dz_control Qt6::Network Qt6::WebSockets)
endif()
# A TCI program that stops reading, against the real program and the simulated box:
# tci_stalled_client_growth_mb.
dz_add_bench(bench_tci_stalled SOURCES bench_tci_stalled.cpp LIBS dz_raw_websocket Qt6::Core Qt6::Network)
target_compile_definitions(bench_tci_stalled PRIVATE DZ_CLIENT_PATH="$<TARGET_FILE:dezavuzavazizirer>"
    DZ_BOX_PATH="$<TARGET_FILE:remote-box-sim>")
add_dependencies(bench_tci_stalled dezavuzavazizirer remote-box-sim)
# Receive audio to four TCI programs against one, in the real program against the simulated box:
# tci_fanout_cpu_ratio.
dz_add_bench(bench_tci_fanout SOURCES bench_tci_fanout.cpp LIBS dz_raw_websocket Qt6::Core Qt6::Network)
target_compile_definitions(bench_tci_fanout PRIVATE DZ_CLIENT_PATH="$<TARGET_FILE:dezavuzavazizirer>"
    DZ_BOX_PATH="$<TARGET_FILE:remote-box-sim>")
add_dependencies(bench_tci_fanout dezavuzavazizirer remote-box-sim)
