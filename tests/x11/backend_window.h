// A test's window of the Linux backend, visible on the test display, and the test's own
// connection to that display to read and drive the window as another program would.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "x_test_support.h"

namespace xtest {

class BackendWindowTest : public ::testing::Test {
  protected:
    // Connects the backend (through shared memory where `shared` allows) and opens a window
    // of a class of its own; skips the test on a screen the backend does not serve. Callers
    // go on only when !IsSkipped() && !HasFatalFailure().
    void OpenWindow(const char* className, platform::WindowProcedure procedure, int width,
                    int height, bool shared) {
        probe = XOpenDisplay(nullptr);
        ASSERT_NE(probe, nullptr) << "the test needs a display";
        if (!ScreenServable(probe)) {
            GTEST_SKIP() << "the screen is neither 24 nor 16-bit TrueColor";
        }
        std::string error;
        ASSERT_TRUE(x11::Connect(x11::ConnectOptions{nullptr, shared}, &error)) << error;
        platform::RegisterWindowClass(platform::ProgramModule(), className, procedure);
        window = platform::CreateAppWindow(platform::ProgramModule(), className, "",
                                           platform::kStylePopup | platform::kStyleVisible, 0, 0, 0,
                                           width, height, nullptr);
        ASSERT_NE(window, nullptr);
        id = x11::WindowId(window);
        ASSERT_TRUE(WaitViewable(probe, id));
    }
    void TearDown() override {
        x11::Disconnect();
        if (probe != nullptr) {
            XCloseDisplay(probe);
        }
    }

    Display* probe = nullptr;
    platform::Window* window = nullptr;
    unsigned long id = 0;
};

}  // namespace xtest
