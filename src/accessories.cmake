# The serial accessories for local programs and hardware: the WinKeyer emulator and the paddle
# keyer with its local sidetone.
add_library(dz_accessories STATIC
    ${CMAKE_CURRENT_LIST_DIR}/SerialPorts.h ${CMAKE_CURRENT_LIST_DIR}/SerialPorts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WinkeyDecoder.h ${CMAKE_CURRENT_LIST_DIR}/WinkeyDecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WinkeyEmulator.h ${CMAKE_CURRENT_LIST_DIR}/WinkeyEmulator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CwElementTiming.h
    ${CMAKE_CURRENT_LIST_DIR}/CwSidetone.h ${CMAKE_CURRENT_LIST_DIR}/CwSidetone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyerClock.h ${CMAKE_CURRENT_LIST_DIR}/KeyerClock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PaddleContacts.h ${CMAKE_CURRENT_LIST_DIR}/PaddleContacts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CwComKeyer.h ${CMAKE_CURRENT_LIST_DIR}/CwComKeyer.cpp
)
target_include_directories(dz_accessories PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dz_accessories PUBLIC
    Qt6::Core Qt6::SerialPort BackendInterface dz_protocol dz_audio log4cplus::log4cplus)
dz_warnings(dz_accessories)
