// What the x11 tests share: their own connection to the test display (to make, move and read
// windows as another program would), and running the orrelin program.
#pragma once

// Before Xlib: its macros would break GoogleTest's names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace xtest {

// A picture read back from the server, as 0x00RRGGBB per pixel (each channel scaled up from
// the screen's precision), row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

inline int ChannelShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

inline int ChannelBits(unsigned long mask) {
    int bits = 0;
    for (mask >>= ChannelShift(mask); mask & 1; mask >>= 1) {
        ++bits;
    }
    return bits;
}

// A colour as the screen can show it: each channel cut to the visual's precision.
inline uint32_t Quantized(Display* display, uint8_t r, uint8_t g, uint8_t b) {
    const Visual* v = DefaultVisual(display, DefaultScreen(display));
    const auto cut = [](uint8_t c, unsigned long mask) {
        const int bits = ChannelBits(mask);
        return bits >= 8 ? c : static_cast<uint32_t>((c >> (8 - bits)) << (8 - bits));
    };
    return cut(r, v->red_mask) << 16 | cut(g, v->green_mask) << 8 | cut(b, v->blue_mask);
}

inline Picture Capture(Display* display, Window window) {
    Picture picture;
    XWindowAttributes attributes{};
    XSync(display, False);
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return picture;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return picture;
    }
    const Visual* v = attributes.visual;
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        const int bits = ChannelBits(mask);
        const auto value = static_cast<uint32_t>((pixel & mask) >> ChannelShift(mask));
        return bits >= 8 ? value >> (bits - 8) : value << (8 - bits);
    };
    picture.width = attributes.width;
    picture.height = attributes.height;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels.push_back(channel(pixel, v->red_mask) << 16 |
                                     channel(pixel, v->green_mask) << 8 |
                                     channel(pixel, v->blue_mask));
        }
    }
    XDestroyImage(image);
    return picture;
}

// Whether the backend serves the screen: TrueColor of depth 24 or 16.
inline bool ScreenServable(Display* display) {
    const int depth = DefaultDepth(display, DefaultScreen(display));
    return DefaultVisual(display, DefaultScreen(display))->c_class == TrueColor &&
           (depth == 24 || depth == 16);
}

inline void Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

inline bool WaitViewable(Display* display, Window window) {
    for (int i = 0; i < 200; ++i) {
        XWindowAttributes attributes{};
        XSync(display, False);
        if (XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable) {
            return true;
        }
        Sleep(10);
    }
    return false;
}

// Whether the program serves the display's screen (of depth 24 or 16).
inline bool ProgramServes(Display* display) {
    const int depth = DefaultDepth(display, DefaultScreen(display));
    return depth == 24 || depth == 16;
}

// Opens the test display into *display, failing the test without one, and skips the test
// when the program cannot serve its screen (the display stays open for the caller to close).
// The caller goes on only when !IsSkipped() && !HasFatalFailure().
inline void OpenServedDisplay(Display** display) {
    *display = XOpenDisplay(nullptr);
    ASSERT_NE(*display, nullptr) << "the test needs a display";
    if (!ProgramServes(*display)) {
        GTEST_SKIP() << "the program serves 24 and 16-bit screens only";
    }
}

// A mapped window of width x height at the screen's top-left, white, so that whatever the
// program leaves undrawn shows; 0 when it never became viewable.
inline Window WhiteWindow(Display* display, int width, int height) {
    const int screen = DefaultScreen(display);
    const Window made = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, BlackPixel(display, screen), WhitePixel(display, screen));
    XMapWindow(display, made);
    return WaitViewable(display, made) ? made : 0;
}

// Runs the program with the arguments (and extra NAME=VALUE environment entries), its
// standard error into errorPath when one is given.
inline pid_t Spawn(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {},
                   const std::string& errorPath = "") {
    const pid_t child = fork();
    if (child == 0) {
        if (!errorPath.empty() && std::freopen(errorPath.c_str(), "w", stderr) == nullptr) {
            _exit(126);
        }
        for (const std::string& entry : environment) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The child's exit status, or -1 when it has not ended within the time (or died of a signal).
inline int WaitExit(pid_t child, int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 5) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        Sleep(5);
    }
    return -1;
}

inline void Stop(pid_t child) {
    if (WaitExit(child, 0) == -1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

// Shared-memory segments a process made that still exist.
inline int SegmentsOf(pid_t process) {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the heading
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, perms = 0, size = 0, creator = 0;
        fields >> key >> id >> perms >> size >> creator;
        count += creator == process ? 1 : 0;
    }
    return count;
}

}  // namespace xtest
