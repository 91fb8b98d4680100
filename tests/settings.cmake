# The settings screens: their lists on real sound devices and serial pseudo-terminals, the
# translations of every text, and the windows driven as an operator drives them.
dz_add_test(tst_settinglists SOURCES tst_settinglists.cpp
    LIBS BackendInterface BackendInterfaceplugin Qt6::Quick Qt6::SerialPort dz_test_sound dz_test_serial)
# Reads the program's own Russian translation.
add_dependencies(tst_settinglists content)

# Both translation files are up to date with the program's texts and translate every entry.
find_program(DZ_LUPDATE lupdate HINTS /usr/lib/qt6/bin REQUIRED)
dz_add_test(tst_translations SOURCES tst_translations.cpp LIBS Qt6::Core)
target_compile_definitions(tst_translations PRIVATE DZ_LUPDATE="${DZ_LUPDATE}")

# The settings window on the station's real parts: sound devices reopened by the audio manager,
# serial ports made of pseudo-terminal pairs, the CAT emulator answering on the port chosen.
dz_add_test(tst_station SOURCES tst_station.cpp
    LIBS Qt6::QuickTest Qt6::Quick Qt6::QuickControls2 Qt6::SerialPort BackendInterfaceplugin contentplugin
         dz_audio dz_cat dz_test_sound dz_test_serial dz_test_language
    RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/on-virtual-display)
target_compile_definitions(tst_station PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/station")
