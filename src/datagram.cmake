# The audio link: datagram encoding, time packet and loss accounting (no sockets), then the
# link statistics, the pacing of the meter readings it carries and the datagram channel itself.
add_library(dz_datagram_codec STATIC
    PayloadType.h
    DatagramWire.h
    ClientDatagram.h ClientDatagram.cpp
    BoxDatagram.h BoxDatagram.cpp
    NtpPacket.h NtpPacket.cpp
    SequenceCheck.h SequenceCheck.cpp
)
target_include_directories(dz_datagram_codec PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dz_datagram_codec PUBLIC Qt6::Core)
dz_warnings(dz_datagram_codec)

add_library(dz_datagram STATIC
    NetworkStatistics.h NetworkStatistics.cpp
    ReadingPacer.h ReadingPacer.cpp
)
target_include_directories(dz_datagram PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dz_datagram PUBLIC dz_datagram_codec dz_protocol BackendInterface Qt6::Core Qt6::Network
    log4cplus::log4cplus)
dz_warnings(dz_datagram)

# The datagram channel itself needs the audio manager it takes frames from and plays into.
if(TARGET dz_audio)
    target_sources(dz_datagram PRIVATE UdpClient.h UdpClient.cpp)
    target_link_libraries(dz_datagram PUBLIC dz_audio)
endif()
