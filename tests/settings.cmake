# The settings screens: their lists on real sound devices and serial pseudo-terminals.
add_library(dz_test_serial STATIC SerialPtyPair.h SerialPtyPair.cpp)
target_link_libraries(dz_test_serial PUBLIC Qt6::Core)
target_include_directories(dz_test_serial PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_serial)

dz_add_test(tst_settinglists SOURCES tst_settinglists.cpp
    LIBS BackendInterface BackendInterfaceplugin Qt6::Quick Qt6::SerialPort dz_test_sound dz_test_serial)
# Reads the program's own Russian translation.
add_dependencies(tst_settinglists content)
