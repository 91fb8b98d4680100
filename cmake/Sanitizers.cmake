# DZ_SANITIZE builds everything with sanitizers, for scripts/test --asan and --tsan:
#   address   address, leaks and undefined behaviour
#   thread    data races
# DZ_FUZZ (clang only) adds libFuzzer's coverage to every target and builds the fuzz targets.
set(DZ_SANITIZE "" CACHE STRING "Sanitizers: address or thread (empty for none)")
option(DZ_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)

set(DZ_SANITIZER_FLAGS "")
if(DZ_SANITIZE STREQUAL "address")
    set(DZ_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(DZ_SANITIZE STREQUAL "thread")
    set(DZ_SANITIZER_FLAGS -fsanitize=thread)
elseif(NOT DZ_SANITIZE STREQUAL "")
    message(FATAL_ERROR "DZ_SANITIZE must be address, thread or empty, not ${DZ_SANITIZE}")
endif()
if(DZ_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "DZ_FUZZ needs clang (libFuzzer)")
    endif()
    list(APPEND DZ_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()
if(DZ_SANITIZER_FLAGS)
    add_compile_options(${DZ_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    add_link_options(${DZ_SANITIZER_FLAGS})
endif()
# The leak check at exit sees only libraries still loaded: every program of the address build
# keeps what it loads (tests/sanitizers/KeepLibrariesLoaded.cpp says why).
if(DZ_SANITIZE STREQUAL "address")
    add_library(dz_keep_libraries_loaded OBJECT ${PROJECT_SOURCE_DIR}/tests/sanitizers/KeepLibrariesLoaded.cpp)
    link_libraries(dz_keep_libraries_loaded)
    add_link_options(-Wl,--export-dynamic-symbol=dlclose)
endif()

# A sanitizer brings its own allocator; tests wait longer for code that runs several times slower.
if(DZ_SANITIZE)
    set(DZ_USE_JEMALLOC OFF)
    set(DZ_TEST_TIMEOUT_FACTOR 4)
else()
    set(DZ_USE_JEMALLOC ON)
    set(DZ_TEST_TIMEOUT_FACTOR 1)
endif()
