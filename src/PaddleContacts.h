#pragma once

#include <functional>

// The paddle's two contacts at one moment: dot on CTS, dash on DSR of the keyer's serial port.
struct PaddleContacts
{
    bool dot = false;
    bool dash = false;

    // Reads the contacts from the modem lines of an open serial port; none when they cannot be
    // read.
    static PaddleContacts fromModemLines(int fd);
};

// How the polling thread reads the contacts of the port it was started for. Tests put their own
// paddle here: a pseudo-terminal has no modem lines.
using PaddleReader = std::function<PaddleContacts(int fd)>;
