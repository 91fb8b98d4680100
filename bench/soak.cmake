# The soak and fault runs (scripts/soak), not one of the benchmarks: it runs for an hour.
add_executable(dz_soak soak.cpp)
target_link_libraries(dz_soak PRIVATE dz_raw_websocket dz_pty_pair Qt6::Core Qt6::Network)
target_include_directories(dz_soak PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(dz_soak PRIVATE DZ_CLIENT_PATH="$<TARGET_FILE:dezavuzavazizirer>"
    DZ_BOX_PATH="$<TARGET_FILE:remote-box-sim>")
dz_warnings(dz_soak)
add_dependencies(dz_soak dezavuzavazizirer remote-box-sim)
