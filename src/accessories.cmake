# The serial accessories for local programs and hardware: the WinKeyer emulator, the paddle
# keyer with its local sidetone, the TS-2000 CAT emulator, the FlexControl tuning knob and the
# foot switch, with their port-free protocol parts.
add_library(dz_accessories STATIC
    ${CMAKE_CURRENT_LIST_DIR}/SerialPorts.h ${CMAKE_CURRENT_LIST_DIR}/SerialPorts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WinkeyDecoder.h ${CMAKE_CURRENT_LIST_DIR}/WinkeyDecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WinkeyEmulator.h ${CMAKE_CURRENT_LIST_DIR}/WinkeyEmulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CwElementTiming.h
    ${CMAKE_CURRENT_LIST_DIR}/CwSidetone.h ${CMAKE_CURRENT_LIST_DIR}/CwSidetone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyerClock.h ${CMAKE_CURRENT_LIST_DIR}/KeyerClock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PaddleContacts.h ${CMAKE_CURRENT_LIST_DIR}/PaddleContacts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CwComKeyer.h ${CMAKE_CURRENT_LIST_DIR}/CwComKeyer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandFramer.h ${CMAKE_CURRENT_LIST_DIR}/CommandFramer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CatTS2000Protocol.h ${CMAKE_CURRENT_LIST_DIR}/CatTS2000Protocol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CatTS2000Emulator.h ${CMAKE_CURRENT_LIST_DIR}/CatTS2000Emulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SerialPortEntry.h ${CMAKE_CURRENT_LIST_DIR}/SerialPortEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FlexControlDial.h ${CMAKE_CURRENT_LIST_DIR}/FlexControlDial.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FlexControl.h ${CMAKE_CURRENT_LIST_DIR}/FlexControl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModemLines.h ${CMAKE_CURRENT_LIST_DIR}/ModemLines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FootSwitch.h ${CMAKE_CURRENT_LIST_DIR}/FootSwitch.cpp
)
target_include_directories(dz_accessories PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dz_accessories PUBLIC
    Qt6::Core Qt6::SerialPort BackendInterface dz_protocol dz_audio log4cplus::log4cplus
    dz_control) # the knob keeps its frequencies in flight as the event manager does
dz_warnings(dz_accessories)
