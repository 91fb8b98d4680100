# Audio, in two libraries. The device catalogue: which sound devices and host APIs PortAudio
# offers; the settings screens list them, so it stands apart from the settings store.
add_library(dz_audio_devices STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AudioDeviceInfo.h ${CMAKE_CURRENT_LIST_DIR}/AudioDeviceInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JackClientGate.h ${CMAKE_CURRENT_LIST_DIR}/JackClientGate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JackServerProbe.h ${CMAKE_CURRENT_LIST_DIR}/JackServerProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AudioApi.h ${CMAKE_CURRENT_LIST_DIR}/AudioApi.cpp
)
target_include_directories(dz_audio_devices PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dz_audio_devices PUBLIC
    Qt6::Core log4cplus::log4cplus PkgConfig::PORTAUDIOCPP PkgConfig::PORTAUDIO PkgConfig::ALSA ${CMAKE_DL_LIBS})
target_include_directories(dz_audio_devices PRIVATE ${JACK_INCLUDE_DIRS})
# Every program built on the catalogue exports the JACK client gate, so that the dynamic linker
# binds PortAudio's request for a JACK client to it (JackClientGate.h).
target_link_options(dz_audio_devices INTERFACE "LINKER:--export-dynamic-symbol=jack_client_open")
dz_warnings(dz_audio_devices)

# The sound streams with their jitter and priority buffers, their settings, and the audio
# manager with Opus.
add_library(dz_audio STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Buffer.h
    ${CMAKE_CURRENT_LIST_DIR}/AudioStreamType.h
    ${CMAKE_CURRENT_LIST_DIR}/PcmObserver.h
    ${CMAKE_CURRENT_LIST_DIR}/AudioRing.h ${CMAKE_CURRENT_LIST_DIR}/AudioRing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PieceRing.h ${CMAKE_CURRENT_LIST_DIR}/PieceRing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptureRing.h ${CMAKE_CURRENT_LIST_DIR}/CaptureRing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CaptureQueue.h ${CMAKE_CURRENT_LIST_DIR}/CaptureQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Audio.h ${CMAKE_CURRENT_LIST_DIR}/Audio.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PortAudioSound.h ${CMAKE_CURRENT_LIST_DIR}/PortAudioSound.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayoutOrder.h ${CMAKE_CURRENT_LIST_DIR}/PlayoutOrder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AudioManager.h ${CMAKE_CURRENT_LIST_DIR}/AudioManager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TransmitPump.h ${CMAKE_CURRENT_LIST_DIR}/TransmitPump.cpp
)
target_include_directories(dz_audio PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dz_audio PUBLIC
    Qt6::Core dz_audio_devices BackendInterface log4cplus::log4cplus
    PkgConfig::PORTAUDIOCPP PkgConfig::PORTAUDIO PkgConfig::OPUS)
dz_warnings(dz_audio)
