// Input and the desktop as the portable code gets them on Linux, in the same words as on the
// system: key messages carry the virtual-key code (whatever X calls the key), mouse messages
// the buttons and modifiers held, and the desktop is the screen or what the front end sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend_window.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "x_test_support.h"

// After GoogleTest: Xlib's macros would break its names.
#include <X11/keysym.h>

namespace {

std::vector<platform::Message> received;

intptr_t Recorder(platform::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == platform::kMsgKeyDown || m == platform::kMsgLeftButtonDown ||
        m == platform::kMsgRightButtonDown || m == platform::kMsgMouseMove) {
        received.push_back(platform::Message{w, m, wp, lp});
    }
    return platform::DefaultWindowProcedure(w, m, wp, lp);
}

class Input : public xtest::BackendWindowTest {
  protected:
    void SetUp() override {
        OpenWindow("InputTest", Recorder, 64, 48, true);
        received.clear();
    }
    // Sends the event to the window as the server would deliver it, and pumps the backend
    // until a message of it arrives (false when none does within five seconds).
    bool Deliver(XEvent event, long mask) {
        event.xany.window = id;
        event.xany.display = probe;
        received.clear();
        XSendEvent(probe, id, False, mask, &event);
        XSync(probe, False);
        for (int waited = 0; waited < 5000 && received.empty(); waited += 5) {
            platform::Message message{};
            while (platform::PeekWindowMessage(&message, nullptr, true)) {
                platform::DispatchWindowMessage(&message);
            }
            x11::WaitForEvents(5);
        }
        return received.size() == 1;
    }
    XEvent Key(KeySym symbol, unsigned int state) {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.root = DefaultRootWindow(probe);
        event.xkey.keycode = XKeysymToKeycode(probe, symbol);
        event.xkey.state = state;
        event.xkey.same_screen = True;
        return event;
    }
};

TEST_F(Input, KeysCarryTheirVirtualKeyCodes) {
    const struct {
        const char* name;
        KeySym symbol;
        unsigned int state;
        uintptr_t code;
    } kCases[] = {
        {"letter", XK_a, 0, 0x41},
        {"shifted letter", XK_a, ShiftMask, 0x41},
        {"digit", XK_7, 0, 0x37},
        {"escape", XK_Escape, 0, 0x1B},
        {"return", XK_Return, 0, 0x0D},
        {"space", XK_space, 0, 0x20},
        {"tab", XK_Tab, 0, 0x09},
        {"F1", XK_F1, 0, 0x70},
        {"F12", XK_F12, 0, 0x7B},
        {"left arrow", XK_Left, 0, 0x25},
        {"delete", XK_Delete, 0, 0x2E},
        {"shift", XK_Shift_L, 0, 0x10},
        {"control", XK_Control_R, 0, 0x11},
        {"minus", XK_minus, 0, 0xBD},
        {"keypad 7 with Num Lock", XK_KP_7, Mod2Mask, 0x67},
        {"keypad 7 without Num Lock", XK_KP_7, 0, 0x24},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(XKeysymToKeycode(probe, c.symbol), 0) << "the test screen's keymap lacks it";
        ASSERT_TRUE(Deliver(Key(c.symbol, c.state), KeyPressMask));
        EXPECT_EQ(received[0].message, platform::kMsgKeyDown);
        EXPECT_EQ(received[0].wParam, c.code);
        EXPECT_EQ(received[0].lParam & 0xFFFF, 1) << "a repeat count of one";
    }
}

// wParam holds MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4, MK_CONTROL 8, MK_MBUTTON 16; a pressed
// button counts as held in its own message.
TEST_F(Input, MouseMessagesCarryTheButtonsAndModifiersHeld) {
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.button = Button1;
    press.xbutton.state = ShiftMask;
    press.xbutton.x = 12;
    press.xbutton.y = 34;
    ASSERT_TRUE(Deliver(press, ButtonPressMask));
    EXPECT_EQ(received[0].message, platform::kMsgLeftButtonDown);
    EXPECT_EQ(received[0].wParam, 0x0005u);
    EXPECT_EQ(received[0].lParam, 34 << 16 | 12);

    press.xbutton.button = Button3;
    press.xbutton.state = Button1Mask;
    ASSERT_TRUE(Deliver(press, ButtonPressMask));
    EXPECT_EQ(received[0].message, platform::kMsgRightButtonDown);
    EXPECT_EQ(received[0].wParam, 0x0003u);

    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.state = Button2Mask | ControlMask;
    motion.xmotion.x = 5;
    motion.xmotion.y = 6;
    ASSERT_TRUE(Deliver(motion, PointerMotionMask));
    EXPECT_EQ(received[0].message, platform::kMsgMouseMove);
    EXPECT_EQ(received[0].wParam, 0x0018u);
    EXPECT_EQ(received[0].lParam, 6 << 16 | 5);
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The X screen already spans every monitor; under the daemon the front end makes its window
// the desktop.
TEST(Desktop, IsTheScreenOrTheSizeTheFrontEndSets) {
    Display* probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr);
    if (!xtest::ScreenServable(probe)) {
        XCloseDisplay(probe);
        GTEST_SKIP() << "the screen is neither 24 nor 16-bit TrueColor";
    }
    const Rect screen{0, 0, DisplayWidth(probe, DefaultScreen(probe)),
                      DisplayHeight(probe, DefaultScreen(probe))};
    std::string error;
    ASSERT_TRUE(x11::Connect(x11::ConnectOptions{}, &error)) << error;
    EXPECT_TRUE(SameRect(platform::GetDesktopRect(), screen));
    x11::SetDesktopSize(300, 200);
    EXPECT_TRUE(SameRect(platform::GetDesktopRect(), Rect{0, 0, 300, 200}));
    int width = 0;
    int height = 0;
    platform::GetDesktopSize(&width, &height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    x11::SetDesktopSize(0, 0);
    EXPECT_TRUE(SameRect(platform::GetDesktopRect(), screen));
    x11::Disconnect();
    XCloseDisplay(probe);
}

}  // namespace
