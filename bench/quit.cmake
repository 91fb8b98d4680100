# Quitting while transmitting: from the close request to transmit off at the simulated box.
dz_add_bench(bench_quit SOURCES bench_quit.cpp LIBS Qt6::Core Qt6::Network Qt6::WebSockets)
target_compile_definitions(bench_quit PRIVATE DZ_CLIENT_PATH="$<TARGET_FILE:dezavuzavazizirer>"
    DZ_BOX_PATH="$<TARGET_FILE:remote-box-sim>")
add_dependencies(bench_quit dezavuzavazizirer remote-box-sim)
