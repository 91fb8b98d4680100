// What the operator feels of the panel, with the remote box out of reach: the time from starting
// the program to its first painted window, and the memory and processor time it takes while it
// sits idle afterwards. The client runs under its own virtual X display with fresh settings.
//
//   startup_to_window_ms       process start to the main window mapped and painted (median of runs)
//   startup_to_login_ms        process start to the login task read by the simulated box on
//                              loopback, with the box's address and login in fresh settings
//                              (median of runs)
//   rss_idle_mb                resident memory 10 s after the window appeared
//   idle_cpu_percent           processor time of all threads over the following 10 s, of one core
//   rx_audio_cpu_percent       processor time while logged in to the simulated box, which sends
//                              receive audio without pause (median of three 10 s windows); the
//                              client plays it through PortAudio's JACK host API on a dummy JACK
//                              server paced at a desktop sound server's period, so like a sound
//                              card the device runs one audio thread in the client and its clock
//                              outside
//   rx_audio_alsa_cpu_percent  the same played through PortAudio's ALSA host API on ALSA's JACK
//                              plugin: the plugin adds two bridge threads of its own inside the
//                              client, and PortAudio an idle JACK client (it opens one whenever a
//                              JACK server runs), much as a desktop's ALSA-to-sound-server plugin
//                              would
//
// Each receive-audio figure is left out when no audio reaches the device.

#include "BenchSummary.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct ThreadTime
{
    std::string name;
    double nanoseconds = 0;
};

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int startupRuns = 5;
constexpr auto windowTimeout = 20s;
constexpr auto settleTime = 10s;
constexpr auto idleWindow = 10s;
// Receive audio is measured over several windows of idleWindow; the median is reported, so a
// burst of the virtual machine's own noise in one window does not decide the figure.
constexpr int receiveWindows = 3;

// Starts a program; its standard output goes to outputFd when given, to /dev/null otherwise.
pid_t spawn(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv, int outputFd = -1)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const auto &entry : extraEnv) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string &e) { return e.rfind(name, 0) == 0; }),
                  env.end());
        env.push_back(entry);
    }
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to timeout for a child to end; false when it is still running.
bool waitForExit(pid_t pid, Clock::duration timeout)
{
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (waitForExit(pid, 3s))
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string windowName(xcb_connection_t *c, xcb_window_t w)
{
    auto cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    std::string name;
    if (reply) {
        name.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                    xcb_get_property_value_length(reply));
        free(reply);
    }
    return name;
}

// True once the pixel at (x, y) of the window is no longer black: the first frame is on screen.
bool painted(xcb_connection_t *c, xcb_window_t w, int16_t x, int16_t y)
{
    auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, x, y, 1, 1, ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(c, cookie, nullptr);
    if (!reply)
        return false;
    const uint8_t *data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    bool lit = false;
    for (int i = 0; i < std::min(length, 3); ++i)
        lit = lit || data[i] != 0;
    free(reply);
    return lit;
}

// Runs the client once; returns the milliseconds from its start to its painted main window.
std::optional<double> startClient(xcb_connection_t *c, const std::string &client,
                                  const std::vector<std::string> &env, pid_t &pid)
{
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const auto start = Clock::now();
    pid = spawn({client}, env);
    if (pid <= 0)
        return std::nullopt;

    xcb_window_t window = XCB_NONE;
    while (Clock::now() - start < windowTimeout) {
        if (window == XCB_NONE) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (windowName(c, map->window) == "ZarerOruviv")
                        window = map->window;
                }
                free(event);
            }
        }
        if (window != XCB_NONE && painted(c, window, 400, 15))
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            double kilobytes = 0;
            fields >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return -1;
}

// Processor time of each of the process's threads so far, in nanoseconds, by thread id.
std::map<std::string, ThreadTime> threadTimes(pid_t pid)
{
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    std::map<std::string, ThreadTime> times;
    if (DIR *dir = opendir(taskDir.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string thread = taskDir + "/" + entry->d_name;
            ThreadTime time;
            std::ifstream stat(thread + "/schedstat");
            if (!(stat >> time.nanoseconds))
                continue;
            std::ifstream comm(thread + "/comm");
            std::getline(comm, time.name);
            times[entry->d_name] = time;
        }
        closedir(dir);
    }
    return times;
}

double totalNanoseconds(const std::map<std::string, ThreadTime> &times)
{
    double total = 0;
    for (const auto &[id, time] : times)
        total += time.nanoseconds;
    return total;
}

// Processor time of all the process's threads so far, in nanoseconds.
double cpuNanoseconds(pid_t pid)
{
    return totalNanoseconds(threadTimes(pid));
}

// Where the processor time between two readings went, busiest thread first.
void printThreadShares(const std::map<std::string, ThreadTime> &before,
                       const std::map<std::string, ThreadTime> &after, double elapsedNs)
{
    std::vector<std::pair<double, std::string>> shares;
    for (const auto &[id, time] : after) {
        const auto earlier = before.find(id);
        const double busy = time.nanoseconds - (earlier == before.end() ? 0.0 : earlier->second.nanoseconds);
        if (busy > 0)
            shares.emplace_back(100.0 * busy / elapsedNs, time.name + " (" + id + ")");
    }
    std::sort(shares.rbegin(), shares.rend());
    for (const auto &[percent, name] : shares)
        std::printf("  %-32s %.3f %%\n", name.c_str(), percent);
}

bool displayFree(int number)
{
    struct stat info;
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    return stat(lock.c_str(), &info) != 0 && stat(socket.c_str(), &info) != 0;
}

bool writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

long long fileSize(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Whether the JACK server of that name is running.
bool jackRunning(const std::string &server)
{
    const std::string command
            = "JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER='" + server + "' jack_wait -c 2>/dev/null";
    std::FILE *probe = popen(command.c_str(), "r");
    if (!probe)
        return false;
    char answer[64] = {};
    const bool read = std::fgets(answer, sizeof answer, probe) != nullptr;
    pclose(probe);
    return read && std::strncmp(answer, "running", 7) == 0;
}

// Whether the last bytes of a file, after its first skip bytes (a header), hold sound rather
// than silence.
bool endsInSound(const std::string &path, std::streamoff skip = 0)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (size <= skip)
        return false;
    const std::streamoff length = std::min<std::streamoff>(size - skip, 64 * 1024);
    std::string tail(static_cast<std::size_t>(length), '\0');
    in.seekg(size - length);
    in.read(tail.data(), length);
    return std::any_of(tail.begin(), tail.end(), [](char byte) { return byte != 0; });
}

// How a receive-audio run reaches the virtual sound device.
enum class SoundRoute {
    Jack, // PortAudio's JACK host API, straight to the server
    Alsa, // PortAudio's ALSA host API, through ALSA's JACK plugin
};

// ALSA devices without sound hardware: the speaker writes what it plays to a file, both devices
// run at the pace of the dummy JACK server.
bool writeAlsaDevices(const std::string &configHome, const std::string &folder)
{
    mkdir((configHome + "/alsa").c_str(), 0700);
    if (!writeFile(folder + "/mic.raw", std::string(48000 * 2, '\0')))
        return false;
    const std::string text = "pcm.dz_jack {\n"
                             "    type jack\n"
                             "    playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
                             "    capture_ports { 0 system:capture_1 }\n"
                             "}\n"
                             "pcm.dz_speaker {\n"
                             "    type file\n"
                             "    slave.pcm \"dz_jack\"\n"
                             "    file \""
                             + folder
                             + "/speaker.raw\"\n"
                               "    format \"raw\"\n"
                               "    hint.description \"Bench playback\"\n"
                               "}\n"
                               "pcm.dz_mic {\n"
                               "    type file\n"
                               "    slave.pcm \"dz_jack\"\n"
                               "    file \"/dev/null\"\n"
                               "    infile \""
                             + folder
                             + "/mic.raw\"\n"
                               "    format \"raw\"\n"
                               "    hint.description \"Bench capture\"\n"
                               "}\n";
    return writeFile(configHome + "/alsa/asoundrc", text);
}

// The client's audio settings for a route.
std::string audioSettings(SoundRoute route)
{
    if (route == SoundRoute::Jack)
        return "[audio]\napi=JACK Audio Connection Kit\naudio_output=system\naudio_input=system\n";
    return "[audio]\napi=ALSA\naudio_output=dz_speaker\naudio_input=dz_mic\n";
}

// The client's share of one core over one window, with the share of each of its threads printed.
double windowCpu(pid_t pid)
{
    const auto threadsBefore = threadTimes(pid);
    const auto from = Clock::now();
    std::this_thread::sleep_for(idleWindow);
    const auto threadsAfter = threadTimes(pid);
    const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - from).count();
    const double busy = totalNanoseconds(threadsAfter) - totalNanoseconds(threadsBefore);
    std::printf("processor %.3f %% over %.1f s, by thread:\n", 100.0 * busy / elapsed, elapsed / 1e9);
    printThreadShares(threadsBefore, threadsAfter, elapsed);
    return 100.0 * busy / elapsed;
}

// Whether the ALSA speaker kept pace over the window (at least half a second per second of 16-bit
// mono; its own format may be wider) and is playing sound, not silence.
bool speakerPlayed(const std::string &speaker, long long sizeBefore, double seconds)
{
    const double bytes = static_cast<double>(fileSize(speaker) - sizeBefore);
    std::printf("receive audio: %.0f kB played in %.1f s\n", bytes / 1024.0, seconds);
    return sizeBefore >= 0 && bytes >= 48000.0 * 2.0 * seconds / 2.0 && endsInSound(speaker);
}

// Whether the client's JACK output carries sound: one second of it recorded by JACK's own
// recorder, a separate process whose work is not the client's.
bool jackOutputPlays(const std::string &server, const std::string &folder)
{
    const std::string file = folder + "/heard.wav";
    const pid_t recorder = spawn({"/usr/bin/jack_rec", "-f", file, "-d", "1", "PortAudio:out_0"},
                                 {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1"});
    if (recorder <= 0)
        return false;
    if (!waitForExit(recorder, 10s)) {
        stop(recorder);
        return false;
    }
    constexpr long long waveHeader = 44;
    const long long bytes = fileSize(file) - waveHeader;
    std::printf("receive audio: %.0f kB recorded from the client's JACK output in 1 s\n", bytes / 1024.0);
    return bytes >= 48000 && endsInSound(file, waveHeader);
}

// The client's processor share while the simulated box plays to it (median of receiveWindows
// windows); nothing when no receive audio reaches the sound device (a build without the datagram
// channel, or no JACK).
std::optional<double> receiveAudioCpu(xcb_connection_t *c, const std::string &client,
                                      const std::string &display, const std::string &home,
                                      const std::string &server, SoundRoute route)
{
    const std::string folder = home + (route == SoundRoute::Jack ? "/rx-jack" : "/rx-alsa");
    const std::string configHome = folder + "/config";
    mkdir(folder.c_str(), 0700);
    mkdir(configHome.c_str(), 0700);
    mkdir((configHome + "/ZarerOruviv").c_str(), 0700);
    if (route == SoundRoute::Alsa && !writeAlsaDevices(configHome, folder))
        return std::nullopt;

    // A loopback address and ports of this run's own, so other boxes on this machine do not
    // get in the way.
    const int tag = getpid() + static_cast<int>(route);
    const std::string address
            = "127.0." + std::to_string(100 + tag % 100) + "." + std::to_string(2 + tag % 250);
    const std::string controlPort = std::to_string(20000 + tag % 20000);
    const std::string audioPort = std::to_string(40000 + tag % 20000);
    const std::string settings = audioSettings(route) + "[main]\naddress=" + address
                                 + "\ncontrol_port=" + controlPort + "\naudio_port=" + audioPort
                                 + "\nuser=operator\npassword=sim-remote\n";
    if (!writeFile(configHome + "/ZarerOruviv/DezavUzavazIzirer.conf", settings))
        return std::nullopt;

    const pid_t box = spawn(
            {DZ_BOX_PATH, "--address", address, "--port", controlPort, "--audio-port", audioPort}, {});
    std::this_thread::sleep_for(1s);

    pid_t pid = -1;
    const std::vector<std::string> env = {"DISPLAY=" + display,      "XDG_CONFIG_HOME=" + configHome,
                                          "XDG_RUNTIME_DIR=" + home, "QT_QPA_PLATFORM=xcb",
                                          "LANG=en_US.UTF-8",        "JACK_DEFAULT_SERVER=" + server};
    std::vector<double> windows;
    if (startClient(c, client, env, pid)) {
        // Time to log in, shake hands on the datagram port and fill the jitter buffer.
        std::this_thread::sleep_for(5s);
        const std::string speaker = folder + "/speaker.raw";
        bool played = true;
        for (int window = 0; window < receiveWindows && played; ++window) {
            std::printf("receive audio (%s), window %d: ", route == SoundRoute::Jack ? "JACK" : "ALSA",
                        window + 1);
            const long long sizeBefore = fileSize(speaker);
            const auto from = Clock::now();
            windows.push_back(windowCpu(pid));
            const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
            played = route == SoundRoute::Jack || speakerPlayed(speaker, sizeBefore, seconds);
        }
        played = played && (route == SoundRoute::Alsa || jackOutputPlays(server, folder));
        if (!played) {
            std::fprintf(stderr, "no receive audio reached the sound device; figure left out\n");
            windows.clear();
        }
    } else {
        std::fprintf(stderr, "the main window did not appear for the receive audio run\n");
    }
    stop(pid);
    stop(box);
    if (windows.empty())
        return std::nullopt;
    std::sort(windows.begin(), windows.end());
    return windows[windows.size() / 2];
}

// Reads what a child prints until a line contains `needle`; false when timeout passes first.
bool waitForLine(int fd, std::string &pending, const std::string &needle, Clock::duration timeout)
{
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        const auto newline = pending.find('\n');
        if (newline != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (line.find(needle) != std::string::npos)
                return true;
            continue;
        }
        pollfd ready{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        pending.append(chunk, static_cast<std::size_t>(got));
    }
    return false;
}

// Milliseconds from starting the client to the simulated box reading its login task (median of
// startupRuns), with the box on loopback and fresh settings that lead to it. The password is
// in the settings file: where no secret service answers, that is where it stays.
std::optional<double> startupToLogin(const std::string &client, const std::string &display,
                                     const std::string &home)
{
    const int tag = getpid() + 7;
    const std::string address
            = "127.0." + std::to_string(100 + tag % 100) + "." + std::to_string(2 + tag % 250);
    const std::string controlPort = std::to_string(20000 + tag % 20000);
    const std::string audioPort = std::to_string(40000 + tag % 20000);
    int output[2];
    if (pipe(output) != 0)
        return std::nullopt;
    const pid_t box
            = spawn({DZ_BOX_PATH, "--address", address, "--port", controlPort, "--audio-port", audioPort}, {},
                    output[1]);
    close(output[1]);
    std::string pending;
    std::vector<double> logins;
    if (box > 0 && waitForLine(output[0], pending, "Listening on", 10s)) {
        for (int run = 0; run < startupRuns; ++run) {
            const std::string config = home + "/login" + std::to_string(run);
            mkdir(config.c_str(), 0700);
            mkdir((config + "/ZarerOruviv").c_str(), 0700);
            const std::string settings = "[main]\naddress=" + address + "\ncontrol_port=" + controlPort
                                         + "\naudio_port=" + audioPort
                                         + "\nuser=operator\npassword=sim-remote\n";
            if (!writeFile(config + "/ZarerOruviv/DezavUzavazIzirer.conf", settings))
                break;
            const std::vector<std::string> env = {
                    "DISPLAY=" + display,    "XDG_CONFIG_HOME=" + config, "XDG_RUNTIME_DIR=" + home,
                    "QT_QPA_PLATFORM=xcb",   "LANG=en_US.UTF-8",          "JACK_DEFAULT_SERVER=dzbench-none",
                    "JACK_NO_START_SERVER=1"};
            const auto start = Clock::now();
            const pid_t pid = spawn({client}, env);
            const bool loggedIn = pid > 0 && waitForLine(output[0], pending, ".Login", windowTimeout);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            stop(pid);
            if (!loggedIn) {
                std::fprintf(stderr, "the box saw no login\n");
                logins.clear();
                break;
            }
            std::printf("login %d: %.1f ms\n", run + 1, ms);
            logins.push_back(ms);
            // The box notices the operator has gone before the next one comes.
            waitForLine(output[0], pending, "disconnected", 5s);
        }
    }
    stop(box);
    close(output[0]);
    if (logins.empty())
        return std::nullopt;
    std::sort(logins.begin(), logins.end());
    return logins[logins.size() / 2];
}

// Starts the dummy JACK server that paces the virtual sound device, unless it runs already;
// returns the process to stop afterwards, or -1.
//
// It runs at the period a desktop sound server runs by default (PipeWire's quantum of 1024 frames
// at 48 kHz, 21.3 ms), so the device wakes the client as often as it would on an operator's
// desktop. Its name is always the same: JACK keeps a few server names in shared memory and takes
// back only the name of a server that died, so a fresh name per run would fill the table after a
// few interrupted runs and no server could start any more.
pid_t startJackServer(const std::string &server)
{
    if (jackRunning(server))
        return -1;
    const std::vector<std::string> jackEnv = {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_AUDIO_RESERVATION=1"};
    const pid_t jack
            = spawn({"/usr/bin/jackd", "-n", server, "-d", "dummy", "-r", "48000", "-p", "1024"}, jackEnv);
    for (int i = 0; i < 50 && jack > 0 && !jackRunning(server); ++i)
        std::this_thread::sleep_for(100ms);
    return jack;
}

} // namespace

// --startup-only measures the two start-up figures and stops there; --idle-only measures those
// and the idle panel's memory and processor time, without the receive audio runs; DZ_BENCH_CLIENT
// names another build of the client to measure (the same figures of two builds side by side).
int main(int argc, char **argv)
{
    const auto given = [&](const char *flag) {
        return std::any_of(argv + 1, argv + argc,
                           [flag](const char *arg) { return std::strcmp(arg, flag) == 0; });
    };
    const bool startupOnly = given("--startup-only");
    const bool idleOnly = given("--idle-only");
    const char *otherClient = std::getenv("DZ_BENCH_CLIENT");
    const std::string client = otherClient ? otherClient : DZ_CLIENT_PATH;

    int number = 200 + getpid() % 300;
    while (!displayFree(number))
        ++number;
    const std::string display = ":" + std::to_string(number);
    const pid_t xvfb
            = spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {});
    xcb_connection_t *c = nullptr;
    for (int i = 0; i < 200 && !c; ++i) {
        std::this_thread::sleep_for(25ms);
        c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
        }
    }
    if (!c) {
        std::fprintf(stderr, "no virtual display\n");
        stop(xvfb);
        return 1;
    }

    char pattern[] = "/tmp/dz-bench-panel.XXXXXX";
    const std::string home = mkdtemp(pattern);
    std::vector<double> startups;
    pid_t pid = -1;
    for (int run = 0; run < startupRuns; ++run) {
        // Fresh settings every time: no box address, so the box is out of reach.
        const std::string config = home + "/config" + std::to_string(run);
        mkdir(config.c_str(), 0700);
        // A JACK server that other benchmarks leave running is not part of an idle panel: the
        // client looks for one of a name nobody uses and starts none.
        const std::vector<std::string> env
                = {"DISPLAY=" + display,      "XDG_CONFIG_HOME=" + config,
                   "XDG_RUNTIME_DIR=" + home, "QT_QPA_PLATFORM=xcb",
                   "LANG=en_US.UTF-8",        "JACK_DEFAULT_SERVER=dzbench-none-" + std::to_string(getpid()),
                   "JACK_NO_START_SERVER=1"};

        if (chdir(home.c_str()) != 0) {
            std::fprintf(stderr, "cannot enter %s\n", home.c_str());
            stop(xvfb);
            return 1;
        }
        const auto ms = startClient(c, client, env, pid);
        if (!ms) {
            std::fprintf(stderr, "the main window did not appear\n");
            stop(pid);
            stop(xvfb);
            return 1;
        }
        startups.push_back(*ms);
        std::printf("start %d: %.1f ms\n", run + 1, *ms);
        if (run + 1 < startupRuns)
            stop(pid);
    }
    std::sort(startups.begin(), startups.end());
    const double startup = startups[startups.size() / 2];

    if (startupOnly) {
        stop(pid);
        const std::optional<double> login = startupToLogin(client, display, home);
        xcb_disconnect(c);
        stop(xvfb);
        if (std::system(("rm -rf '" + home + "'").c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", home.c_str());
        reportFigure("startup_to_window_ms", startup, "ms");
        if (login)
            reportFigure("startup_to_login_ms", *login, "ms");
        return 0;
    }

    // The last client stays: memory after it has settled, then processor time while it idles.
    std::this_thread::sleep_for(settleTime);
    const double rss = residentMegabytes(pid);
    const double before = cpuNanoseconds(pid);
    const auto from = Clock::now();
    std::this_thread::sleep_for(idleWindow);
    const double busy = cpuNanoseconds(pid) - before;
    const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - from).count();
    stop(pid);

    const std::optional<double> login = startupToLogin(client, display, home);

    std::optional<double> rxAudio;
    std::optional<double> rxAudioAlsa;
    if (!idleOnly) {
        const std::string server = "dzbench-panel";
        const pid_t jack = startJackServer(server);
        rxAudio = receiveAudioCpu(c, client, display, home, server, SoundRoute::Jack);
        rxAudioAlsa = receiveAudioCpu(c, client, display, home, server, SoundRoute::Alsa);
        stop(jack);
    }

    xcb_disconnect(c);
    stop(xvfb);
    if (std::system(("rm -rf '" + home + "'").c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", home.c_str());

    std::printf("startup %.1f ms, resident %.1f MB, idle %.3f %%\n", startup, rss, 100.0 * busy / elapsed);
    reportFigure("startup_to_window_ms", startup, "ms");
    if (login)
        reportFigure("startup_to_login_ms", *login, "ms");
    reportFigure("rss_idle_mb", rss, "MB");
    reportFigure("idle_cpu_percent", 100.0 * busy / elapsed, "%");
    if (rxAudio)
        reportFigure("rx_audio_cpu_percent", *rxAudio, "%");
    if (rxAudioAlsa)
        reportFigure("rx_audio_alsa_cpu_percent", *rxAudioAlsa, "%");
    return 0;
}
