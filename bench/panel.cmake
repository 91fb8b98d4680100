# The panel as the operator feels it: start-up time, idle memory and idle processor time.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
dz_add_bench(bench_panel SOURCES bench_panel.cpp LIBS PkgConfig::XCB)
target_compile_definitions(bench_panel PRIVATE DZ_CLIENT_PATH="$<TARGET_FILE:dezavuzavazizirer>"
    DZ_BOX_PATH="$<TARGET_FILE:remote-box-sim>")
add_dependencies(bench_panel dezavuzavazizirer remote-box-sim)
