// The platform contract tests on the Linux backend, connected to the test's X server (a
// private Xvfb screen): pictures are what the server shows of the windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/x11/x11.h"
#include "tests/platform/backend.h"

// After GoogleTest: Xlib's macros would break its names.
#include "platform/x11/internal.h"
#include "tests/x11/x_test_support.h"

namespace backend {

void Reset() {
    // The store is a file in the configuration folder: a private one for the tests, emptied.
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/orrelin-contract-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "no folder for the store";
        }
        folder = pattern;
        std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
    }
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::remove(x11::SettingsPath().c_str());
    x11::Disconnect();
    std::string error;
    if (!x11::Connect(x11::ConnectOptions{}, &error)) {
        ADD_FAILURE() << "the contract tests need a 24 or 16-bit TrueColor display: " << error;
    }
}

// Read through the backend's own connection, so the server has taken every image the backend
// sent before it answers.
Picture Shown(platform::Window* window) {
    const unsigned long id = x11::WindowId(window);
    if (!platform::IsWindowAlive(window) || id == 0) {
        return Picture();
    }
    xtest::Picture shown = xtest::Capture(x11::X().display, id);
    return Picture{shown.width, shown.height, std::move(shown.pixels)};
}

// The Linux program has one module; to the window classes any other handle is another module.
platform::Module* OtherModule() {
    static char other;
    return reinterpret_cast<platform::Module*>(&other);
}

}  // namespace backend
