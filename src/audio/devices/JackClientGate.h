#pragma once

// PortAudio opens a JACK client while it initialises whenever a JACK server runs, whatever host
// API the operator chose, and keeps it for as long as PortAudio stays initialised. Such an idle
// client still wakes every period, and when the server drops it (a missed deadline) PortAudio
// fails an assertion at exit.
//
// PortAudio has no switch to leave a host API out, so the program stands between PortAudio and
// the JACK library: the executable exports its own jack_client_open, which the dynamic linker
// binds PortAudio's call to. While the gate is closed, a client PortAudio asks for under its
// own name is refused, and PortAudio goes on without its JACK host API exactly as it does when
// no server runs. Every other caller (ALSA's JACK plugin, for one) passes straight through.
namespace JackClientGate {

// The name PortAudio gives its JACK client.
constexpr const char *portAudioClientName = "PortAudio";

// Whether PortAudio may open its JACK client; closed until opened.
void setPortAudioMayConnect(bool allowed);
bool portAudioMayConnect();

// Whether PortAudio's client requests reach this gate (the executable exports it); when they do
// not, PortAudio opens its JACK client whenever a server runs.
bool isInPlace();

// How many of PortAudio's client requests the gate refused so far.
int refusals();

} // namespace JackClientGate
