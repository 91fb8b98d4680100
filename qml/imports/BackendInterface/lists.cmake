# The panel's plain list models and the item-model base they are known to QML by.
target_sources(BackendInterface PRIVATE
    RadioTypesModel.h RadioTypesModel.cpp
)
# The lists of the settings screens: sound drivers and devices from the sound device catalogue,
# and the system's serial ports with the virtual ones. Their first row's text follows the
# program's language.
target_sources(BackendInterface PRIVATE
    AbstractListModel.h AbstractListModel.cpp
    AudioApiModel.h AudioApiModel.cpp
    AudioDeviceModel.h AudioDeviceModel.cpp
    SerialPortModel.h SerialPortModel.cpp
    PseudoTerminals.h PseudoTerminals.cpp
)
target_link_libraries(BackendInterface PUBLIC dz_audio_devices Qt6::SerialPort)
