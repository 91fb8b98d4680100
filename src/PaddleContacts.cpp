/*
 * Reads both contacts with one TIOCMGET ioctl; a bad descriptor or failed call gives both open.
 */
#include "PaddleContacts.h"

#include <sys/ioctl.h>

PaddleContacts PaddleContacts::fromModemLines(int fd)
{
    int lines = 0;
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &lines) != 0)
        return {};
    return {(lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0};
}
