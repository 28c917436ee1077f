// tikos-bench-probe: watches a program's windows from outside, through the X server only.
//
//   tikos-bench-probe start <title> <timeout-s> <program> [args...]
//       Starts the program and waits until a window titled <title> is mapped. Prints
//       "pid <pid> window <id> mapped_ms <ms from the start to the map>" and leaves it running.
//   tikos-bench-probe watch <window> <x> <y> <w> <h> <seconds> [<ping-period-ms>]
//       Reads the window's region about once a millisecond and prints "c <ns> <hash> <unsure-ns>"
//       for each
//       change of its pixels, <ns> the wall-clock time of the change (midway between the last
//       read that showed the old pixels and the first that showed the new), then the time between
//       those two reads (the uncertainty), and "s <ns> <step-ns>" whenever the probe itself was
//       held up for more than 20 ms between two reads. With a ping period it
//       also asks the window's event loop for an answer (_NET_WM_PING) that often and prints
//       "p <sent-ns> <answered-ns>" per answer, "lost <count>" at the end for the unanswered.
//   tikos-bench-probe maps <seconds>
//       Prints "m <ns> <window> <width> <height>" for each window of a program that is mapped
//       and "u <ns> <window>" for each that is unmapped, <ns> the wall-clock time, for that long.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

std::int64_t nowNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepUntil(std::int64_t monotonicNs) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(monotonicNs / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(monotonicNs % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Windows come and go while we look at them; their errors are expected.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

std::string windowTitle(Display* dpy, Window w) {
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

bool isTheWindow(Display* dpy, Window w, const std::string& title) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy, w, &a) == 0 || a.map_state != IsViewable) {
        return false;
    }
    // A tray icon bears the program's title too; a main window is larger.
    if (a.width <= 64 && a.height <= 64) {
        return false;
    }
    return windowTitle(dpy, w) == title;
}

// The X display, with errors of windows that have gone ignored; null (and said) without one.
Display* openDisplay() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "no display\n");
        return nullptr;
    }
    XSetErrorHandler(ignoreErrors);
    return dpy;
}

int start(char** argv) {
    const std::string title = argv[2];
    const double timeout = std::atof(argv[3]);
    Display* dpy = openDisplay();
    if (dpy == nullptr) {
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const std::int64_t t0 = nowNs(CLOCK_MONOTONIC);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(dpy));
        // The program's output goes to its log (or nowhere), not into our caller's pipe.
        const char* log = std::getenv("TIKOS_BENCH_CHILD_LOG");
        const int fd =
            open(log != nullptr ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execvp(argv[4], argv + 4);
        std::perror(argv[4]);
        _exit(127);
    }
    const std::int64_t deadline = t0 + static_cast<std::int64_t>(timeout * 1e9);
    while (nowNs(CLOCK_MONOTONIC) < deadline) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            Window w = None;
            if (ev.type == CreateNotify) {
                // A new top-level window: follow it, and look at it in case it was mapped before
                // we asked to hear of it.
                w = ev.xcreatewindow.window;
                XSelectInput(dpy, w, StructureNotifyMask | PropertyChangeMask);
            } else if (ev.type == MapNotify) {
                w = ev.xmap.window;
            } else if (ev.type == PropertyNotify) {
                w = ev.xproperty.window;
            }
            if (w != None && isTheWindow(dpy, w, title)) {
                const double ms = static_cast<double>(nowNs(CLOCK_MONOTONIC) - t0) / 1e6;
                std::printf("pid %d window %lu mapped_ms %.2f\n", static_cast<int>(pid), w, ms);
                return 0;
            }
        }
        sleepUntil(nowNs(CLOCK_MONOTONIC) + 200'000);
    }
    std::fprintf(stderr, "no window titled '%s' within %.0f s\n", title.c_str(), timeout);
    kill(pid, SIGTERM);
    return 1;
}

std::uint64_t hashImage(const XImage* img) {
    std::uint64_t h = 1469598103934665603ULL;
    for (int y = 0; y < img->height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(img->data) +
                          static_cast<std::ptrdiff_t>(y) * img->bytes_per_line;
        const int bytes = img->width * img->bits_per_pixel / 8;
        for (int i = 0; i < bytes; ++i) {
            h = (h ^ row[i]) * 1099511628211ULL;
        }
    }
    return h;
}

int watch(int argc, char** argv) {
    const Window win = std::strtoul(argv[2], nullptr, 0);
    const int x = std::atoi(argv[3]);
    const int y = std::atoi(argv[4]);
    const auto w = static_cast<unsigned>(std::atoi(argv[5]));
    const auto h = static_cast<unsigned>(std::atoi(argv[6]));
    const double seconds = std::atof(argv[7]);
    const std::int64_t pingPeriodNs = argc > 8 ? std::atoll(argv[8]) * 1'000'000 : 0;

    Display* dpy = openDisplay();
    if (dpy == nullptr) {
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    if (pingPeriodNs > 0) {
        // The answers go to the root window, to those who listen for its structure (Qt) or its
        // substructure (as the window-manager hints standard says).
        XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);
    }

    const std::int64_t start = nowNs(CLOCK_MONOTONIC);
    const std::int64_t end = start + static_cast<std::int64_t>(seconds * 1e9);
    std::int64_t next = start;
    std::int64_t nextPing = start;
    long seq = 0;
    std::map<long, std::int64_t> pending; // ping number -> wall-clock time sent
    constexpr std::int64_t kStallNs = 20'000'000;
    // No pings in the last moments: one sent then could not be answered before the watch ends,
    // and would count as lost.
    constexpr std::int64_t kLastPingNs = 250'000'000;
    std::int64_t lastLoop = 0;
    bool haveOld = false;
    std::uint64_t oldHash = 0;
    std::int64_t oldSeen = 0;
    while (next < end) {
        sleepUntil(next);
        next += 1'000'000;
        const std::int64_t now = nowNs(CLOCK_MONOTONIC);
        if (now > next) {
            next = now; // fell behind: no burst to catch up
        }
        // The probe itself held up (a busy machine): what it saw around then is unsure.
        if (lastLoop != 0 && now - lastLoop > kStallNs) {
            std::printf("s %lld %lld\n", static_cast<long long>(nowNs(CLOCK_REALTIME)),
                        static_cast<long long>(now - lastLoop));
        }
        lastLoop = now;

        if (pingPeriodNs > 0 && now >= nextPing && now < end - kLastPingNs) {
            nextPing += pingPeriodNs;
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = win;
            ev.xclient.message_type = protocols;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = static_cast<long>(ping);
            ev.xclient.data.l[1] = ++seq;
            ev.xclient.data.l[2] = static_cast<long>(win);
            pending[seq] = nowNs(CLOCK_REALTIME);
            XSendEvent(dpy, win, False, NoEventMask, &ev);
            XFlush(dpy);
        }

        const std::int64_t before = nowNs(CLOCK_REALTIME);
        XImage* img = XGetImage(dpy, win, x, y, w, h, AllPlanes, ZPixmap);
        const std::int64_t seen = (before + nowNs(CLOCK_REALTIME)) / 2;
        if (img != nullptr) {
            const std::uint64_t hash = hashImage(img);
            XDestroyImage(img);
            if (!haveOld || hash != oldHash) {
                const std::int64_t at = haveOld ? (oldSeen + seen) / 2 : seen;
                std::printf("c %lld %016llx %lld\n", static_cast<long long>(at),
                            static_cast<unsigned long long>(hash),
                            static_cast<long long>(haveOld ? seen - oldSeen : 0));
                haveOld = true;
                oldHash = hash;
            }
            oldSeen = seen;
        }

        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
                static_cast<Atom>(ev.xclient.data.l[0]) == ping &&
                static_cast<Window>(ev.xclient.data.l[2]) == win) {
                const auto it = pending.find(ev.xclient.data.l[1]);
                if (it != pending.end()) {
                    std::printf("p %lld %lld\n", static_cast<long long>(it->second),
                                static_cast<long long>(nowNs(CLOCK_REALTIME)));
                    pending.erase(it);
                }
            }
        }
    }
    std::printf("lost %zu\n", pending.size());
    return 0;
}

// The programs' own windows, also once the window manager has put them into frames: each window
// created on the root is followed by itself.
int maps(char** argv) {
    const double seconds = std::atof(argv[2]);
    Display* dpy = openDisplay();
    if (dpy == nullptr) {
        return 2;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    const std::int64_t end = nowNs(CLOCK_MONOTONIC) + static_cast<std::int64_t>(seconds * 1e9);
    while (nowNs(CLOCK_MONOTONIC) < end) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == DefaultRootWindow(dpy)) {
                XSelectInput(dpy, ev.xcreatewindow.window, StructureNotifyMask);
            } else if (ev.type == MapNotify && ev.xmap.event == ev.xmap.window) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(dpy, ev.xmap.window, &a) != 0) {
                    std::printf("m %lld %lu %d %d\n", static_cast<long long>(nowNs(CLOCK_REALTIME)),
                                ev.xmap.window, a.width, a.height);
                }
            } else if (ev.type == UnmapNotify && ev.xunmap.event == ev.xunmap.window) {
                std::printf("u %lld %lu\n", static_cast<long long>(nowNs(CLOCK_REALTIME)),
                            ev.xunmap.window);
            }
            std::fflush(stdout);
        }
        sleepUntil(nowNs(CLOCK_MONOTONIC) + 2'000'000);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "start") == 0) {
        return start(argv);
    }
    if (argc >= 8 && std::strcmp(argv[1], "watch") == 0) {
        return watch(argc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "maps") == 0) {
        return maps(argv);
    }
    std::fprintf(stderr, "usage: tikos-bench-probe start <title> <timeout-s> <program> [args...]\n"
                         "       tikos-bench-probe watch <window> <x> <y> <w> <h> <seconds> "
                         "[<ping-period-ms>]\n"
                         "       tikos-bench-probe maps <seconds>\n");
    return 2;
}
