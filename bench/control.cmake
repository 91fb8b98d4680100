# Command latency of the control link on loopback: cmd_to_wire_p99_us and wire_to_gui_p99_us.
dz_add_bench(bench_control SOURCES bench_control.cpp LIBS dz_control Qt6::Network)
