# The serial accessories: the TS-2000 CAT emulator, the FlexControl tuning knob and the foot
# switch, with their port-free protocol parts.
add_library(dz_accessories STATIC
    CommandFramer.h CommandFramer.cpp
    CatTS2000Protocol.h CatTS2000Protocol.cpp
    CatTS2000Emulator.h CatTS2000Emulator.cpp
    SerialPorts.h SerialPorts.cpp
    SerialPortEntry.h SerialPortEntry.cpp
    FlexControlDial.h FlexControlDial.cpp
    FlexControl.h FlexControl.cpp
    ModemLines.h ModemLines.cpp
    FootSwitch.h FootSwitch.cpp
)
target_include_directories(dz_accessories PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dz_accessories PUBLIC
    dz_protocol BackendInterface Qt6::Core Qt6::SerialPort log4cplus::log4cplus
    dz_control) # the knob keeps its frequencies in flight as the event manager does
dz_warnings(dz_accessories)
