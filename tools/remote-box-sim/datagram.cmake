# The simulated box's datagram side, a library so the box program and the tests share it.
add_library(dz_boxsim_datagram STATIC
    ${CMAKE_CURRENT_LIST_DIR}/SimProgramme.h ${CMAKE_CURRENT_LIST_DIR}/SimProgramme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimDatagramServer.h ${CMAKE_CURRENT_LIST_DIR}/SimDatagramServer.cpp
)
target_include_directories(dz_boxsim_datagram PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dz_boxsim_datagram PUBLIC dz_datagram_codec Qt6::Core Qt6::Network PkgConfig::OPUS)
dz_warnings(dz_boxsim_datagram)
