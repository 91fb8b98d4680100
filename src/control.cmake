# The control link: the TCP control channel and the event manager that joins it to the panel;
# the standby client of the local relay service.
add_library(dz_control STATIC
    TcpClient.h TcpClient.cpp
    RadioEventManager.h RadioEventManager.cpp
    FrequencyRequests.h FrequencyRequests.cpp
    MsgFromRadio.h ITcpPotocol.h CloudClient.h CloudClient.cpp
)
target_include_directories(dz_control PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dz_control PUBLIC Qt6::Core Qt6::Network BackendInterface dz_protocol log4cplus::log4cplus)
dz_warnings(dz_control)
