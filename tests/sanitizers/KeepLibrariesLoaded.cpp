// Linked into every program of the leak-checked build: unloading a library does nothing there.
//
// ALSA loads its plugins, and the codec and sound-server libraries they need, while PortAudio
// probes the devices, and unloads them again when PortAudio closes. What their constructors
// allocated and kept in their own variables then looks leaked to the check at exit, from an
// "<unknown module>" that no suppression can name. Kept loaded, those blocks stay reachable, and
// whatever such a library does leak is reported with its name.
extern "C" int dlclose(void *handle)
{
    static_cast<void>(handle);
    return 0;
}
