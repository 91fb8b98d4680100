#pragma once

#include <QMetaType>

// An audio source or sink; also the capture selection of the audio manager.
enum AudioStreamType {
    Mic = 0, // the main sound device: speaker and microphone
    Vac = 1, // the virtual audio cable used by local digital-mode programs
    Tci = 2, // no sound device: audio of the TCI client
    Off = 3  // no capture source selected
};

Q_DECLARE_METATYPE(AudioStreamType)
