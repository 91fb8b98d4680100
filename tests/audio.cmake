# Audio: real PortAudio streams on virtual ALSA devices that the tests write for themselves
# (VirtualSoundDevices).
add_library(dz_test_sound STATIC
    VirtualSoundDevices.h VirtualSoundDevices.cpp)
target_link_libraries(dz_test_sound PUBLIC Qt6::Core log4cplus::log4cplus)
target_include_directories(dz_test_sound PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
dz_warnings(dz_test_sound)

dz_add_test(tst_audiostream SOURCES tst_audiostream.cpp LIBS dz_audio dz_test_sound)
dz_add_test(tst_adaptivejitterbuffer SOURCES tst_adaptivejitterbuffer.cpp LIBS dz_audio)
dz_add_test(tst_audiodevices SOURCES tst_audiodevices.cpp LIBS dz_audio dz_test_sound)
dz_add_test(tst_audiomanager SOURCES tst_audiomanager.cpp LIBS dz_audio dz_test_sound REALTIME)
dz_add_test(tst_lossconcealment SOURCES tst_lossconcealment.cpp LIBS dz_audio dz_test_sound)
dz_add_test(tst_audiohostapis SOURCES tst_audiohostapis.cpp LIBS dz_audio dz_test_sound)
# The audio threads against each other; scripts/tsan runs it under the thread sanitizer.
dz_add_test(tst_audiostress SOURCES tst_audiostress.cpp LIBS dz_audio)
