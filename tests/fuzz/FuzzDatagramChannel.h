#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The datagram channel as the program runs it, with its link started towards a box on this
// machine, for the targets that hand it datagrams as if its socket had read them.
class FuzzDatagramChannel
{
public:
    // Once, after FuzzEnvironment::initialise with an application object.
    static void start();
    // One datagram from the box's address.
    static void receive(const QByteArray &datagram);
};
