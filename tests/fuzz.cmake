# Fuzz targets: one entry per decoder of outside input, each over the library the program runs.
# In the normal build each target replays its committed corpus as a test; with DZ_FUZZ (clang,
# scripts/fuzz) the same sources become libFuzzer programs.
set(DZ_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)

add_library(dz_fuzz_environment STATIC fuzz/FuzzEnvironment.h fuzz/FuzzEnvironment.cpp)
target_link_libraries(dz_fuzz_environment PUBLIC Qt6::Core Qt6::Gui log4cplus::log4cplus)
dz_warnings(dz_fuzz_environment)
if(DZ_FUZZ)
    add_custom_target(fuzz_targets)
endif()

# dz_add_fuzz_target(name SOURCES files... LIBS targets...): corpus in fuzz/corpus/<name>.
function(dz_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(DZ_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        add_dependencies(fuzz_targets ${name})
        set(replay $<TARGET_FILE:${name}> -runs=0)
    else()
        add_executable(${name} ${ARG_SOURCES} fuzz/FuzzReplayMain.cpp)
        set(replay $<TARGET_FILE:${name}>)
    endif()
    target_link_libraries(${name} PRIVATE dz_fuzz_environment ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${DZ_FUZZ_DIR})
    dz_warnings(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_test(NAME ${name}_corpus COMMAND ${DZ_ISOLATED} ${replay} ${DZ_FUZZ_DIR}/corpus/${name})
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 120 LABELS fuzz_corpus)
endfunction()

dz_add_fuzz_target(fuzz_taskstream SOURCES fuzz/fuzz_taskstream.cpp LIBS dz_protocol)
if(TARGET dz_audio)
    dz_add_fuzz_target(fuzz_boxdatagram SOURCES fuzz/fuzz_boxdatagram.cpp LIBS dz_datagram BackendInterface)
    dz_add_fuzz_target(fuzz_timereply SOURCES fuzz/fuzz_timereply.cpp LIBS dz_datagram BackendInterface)
endif()
dz_add_fuzz_target(fuzz_themefile SOURCES fuzz/fuzz_themefile.cpp LIBS BackendInterface Qt6::Gui)
dz_add_fuzz_target(fuzz_settingsfile SOURCES fuzz/fuzz_settingsfile.cpp LIBS BackendInterface)
