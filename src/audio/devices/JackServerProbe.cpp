/*
 * Finds the socket a running JACK server would listen on, then tries a non-blocking connect to it
 * and closes at once. Which socket depends on the library file that supplies the client-opening
 * call PortAudio would bind. A file whose path contains "pipewire" means PipeWire's socket; any
 * other means JACK 2's socket in /dev/shm.
 */
#include "JackServerProbe.h"

#include <QByteArray>
#include <QFile>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Whether the JACK library that PortAudio would use is PipeWire's stand-in.
bool jackIsPipeWire()
{
    const void *open = dlsym(RTLD_NEXT, "jack_client_open");
    Dl_info info{};
    return open && dladdr(open, &info) && info.dli_fname && std::strstr(info.dli_fname, "pipewire");
}

QString pipeWireSocket()
{
    QString name = qEnvironmentVariable("PIPEWIRE_REMOTE");
    if (name.isEmpty())
        name = QStringLiteral("pipewire-0");
    // An absolute PIPEWIRE_REMOTE is the socket path itself. Otherwise it names a socket in the
    // runtime folder. For example, with the remote unset and XDG_RUNTIME_DIR=/run/user/1000, the
    // path is /run/user/1000/pipewire-0.
    if (name.startsWith('/'))
        return name;
    QString folder = qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return folder + '/' + name;
}

QString jackSocket()
{
    QString server = qEnvironmentVariable("JACK_DEFAULT_SERVER");
    if (server.isEmpty())
        server = QStringLiteral("default");
    // A promiscuous server is shared by every user and leaves the user id out of its name.
    if (qEnvironmentVariableIsSet("JACK_PROMISCUOUS_SERVER"))
        return QStringLiteral("/dev/shm/jack_%1_0").arg(server);
    // For example, with JACK_DEFAULT_SERVER unset and user id 1000, the path is
    // /dev/shm/jack_default_1000_0.
    return QStringLiteral("/dev/shm/jack_%1_%2_0").arg(server).arg(getuid());
}

bool answers(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // The path must leave room for the closing zero byte that the zero-initialised address
    // supplies, so a path that fills sun_path exactly is refused.
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int result = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    // A non-blocking connect still under way counts as an answer. A refused call or a missing
    // socket file means no listener.
    const bool listening = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    close(fd);
    return listening;
}

} // namespace

namespace JackServerProbe {

QString serverSocket()
{
    return jackIsPipeWire() ? pipeWireSocket() : jackSocket();
}

bool serverRunning()
{
    return answers(serverSocket());
}

} // namespace JackServerProbe
