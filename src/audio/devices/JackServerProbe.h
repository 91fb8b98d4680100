#pragma once

#include <QString>

// Tells whether a JACK server runs for this user without becoming its client: it knocks on the
// socket a server listens on (JACK 2's in /dev/shm, or PipeWire's where the JACK library is
// PipeWire's) and hangs up at once. A socket left behind by a server that died refuses the call.
namespace JackServerProbe {

bool serverRunning();

// The socket that serverRunning() knocks on.
QString serverSocket();

} // namespace JackServerProbe
