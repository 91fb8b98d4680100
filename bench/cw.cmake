# The paddle's latency: to the control socket, and to its sidetone leaving the playback callback.
if(TARGET dz_accessories AND TARGET dz_control)
    dz_add_bench(bench_cw
        SOURCES bench_cw.cpp
        LIBS dz_accessories dz_control dz_pty_pair Qt6::Network Qt6::SerialPort)
    target_compile_definitions(bench_cw PRIVATE DZ_BOX_PATH="$<TARGET_FILE:remote-box-sim>")
    add_dependencies(bench_cw remote-box-sim)
endif()
