# The paddle's latency: to the control socket, and to its sidetone leaving the playback callback.
if(TARGET dz_accessories AND TARGET dz_control)
    dz_add_bench(bench_cw
        SOURCES bench_cw.cpp ${PROJECT_SOURCE_DIR}/tests/PtyPair.cpp
        LIBS dz_accessories dz_control Qt6::Network Qt6::SerialPort)
    target_include_directories(bench_cw PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(bench_cw PRIVATE DZ_BOX_PATH="$<TARGET_FILE:remote-box-sim>")
    add_dependencies(bench_cw remote-box-sim)
endif()
