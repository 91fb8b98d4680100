# The box's end of the control connection, played by the benchmarks themselves.
add_library(dz_bench_box STATIC LoopbackBox.h LoopbackBox.cpp)
target_link_libraries(dz_bench_box PUBLIC Qt6::Core)
target_include_directories(dz_bench_box PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_bench_box)

# Command latency of the control link on loopback: cmd_to_wire_p99_us and wire_to_gui_p99_us.
dz_add_bench(bench_control SOURCES bench_control.cpp LIBS dz_control dz_bench_box Qt6::Network)
