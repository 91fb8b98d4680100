# The audio path's costs; the paced part runs on the virtual sound devices of the tests.
dz_add_bench(bench_audio
    SOURCES bench_audio.cpp ${PROJECT_SOURCE_DIR}/tests/VirtualSoundDevices.cpp
    LIBS dz_audio dz_datagram)
target_include_directories(bench_audio PRIVATE ${PROJECT_SOURCE_DIR}/tests)
