# Audio: streams on virtual ALSA devices written by the tests themselves (VirtualSoundDevices).
add_library(dz_test_sound STATIC VirtualSoundDevices.h VirtualSoundDevices.cpp)
target_link_libraries(dz_test_sound PUBLIC Qt6::Core)
target_include_directories(dz_test_sound PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_sound)

dz_add_test(tst_audiostream SOURCES tst_audiostream.cpp LIBS dz_audio)
