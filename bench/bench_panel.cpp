// What the operator feels of the panel, with the remote box out of reach: the time from starting
// the program to its first painted window, and the memory and processor time it takes while it
// sits idle afterwards. The client runs under its own virtual X display with fresh settings.
//
//   startup_to_window_ms   process start to the main window mapped and painted (median of runs)
//   rss_idle_mb            resident memory 10 s after the window appeared
//   idle_cpu_percent       processor time of all threads over the following 10 s, of one core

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
#include <optional>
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

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int startupRuns = 5;
constexpr auto windowTimeout = 20s;
constexpr auto settleTime = 10s;
constexpr auto idleWindow = 10s;

pid_t spawn(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const auto &entry : extraEnv) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string &e) { return e.rfind(name, 0) == 0; }),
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
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::string windowName(xcb_connection_t *c, xcb_window_t w)
{
    auto cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    std::string name;
    if (reply) {
        name.assign(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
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
std::optional<double> startClient(xcb_connection_t *c, const std::string &client, const std::vector<std::string> &env,
                                  pid_t &pid)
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

// Processor time of all the process's threads so far, in nanoseconds.
double cpuNanoseconds(pid_t pid)
{
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR *dir = opendir(taskDir.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat(taskDir + "/" + entry->d_name + "/schedstat");
            double running = 0;
            if (stat >> running)
                total += running;
        }
        closedir(dir);
    }
    return total;
}

bool displayFree(int number)
{
    struct stat info;
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    return stat(lock.c_str(), &info) != 0 && stat(socket.c_str(), &info) != 0;
}

} // namespace

int main()
{
    const std::string client = DZ_CLIENT_PATH;

    int number = 200 + getpid() % 300;
    while (!displayFree(number))
        ++number;
    const std::string display = ":" + std::to_string(number);
    const pid_t xvfb = spawn({"/usr/bin/Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {});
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
        const std::vector<std::string> env = {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + config,
                                              "XDG_RUNTIME_DIR=" + home, "QT_QPA_PLATFORM=xcb", "LANG=en_US.UTF-8"};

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

    // The last client stays: memory after it has settled, then processor time while it idles.
    std::this_thread::sleep_for(settleTime);
    const double rss = residentMegabytes(pid);
    const double before = cpuNanoseconds(pid);
    const auto from = Clock::now();
    std::this_thread::sleep_for(idleWindow);
    const double busy = cpuNanoseconds(pid) - before;
    const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - from).count();
    stop(pid);
    xcb_disconnect(c);
    stop(xvfb);
    if (std::system(("rm -rf '" + home + "'").c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", home.c_str());

    std::printf("startup %.1f ms, resident %.1f MB, idle %.3f %%\n", startup, rss, 100.0 * busy / elapsed);
    reportFigure("startup_to_window_ms", startup, "ms");
    reportFigure("rss_idle_mb", rss, "MB");
    reportFigure("idle_cpu_percent", 100.0 * busy / elapsed, "%");
    return 0;
}
