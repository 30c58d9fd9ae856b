// The screen-saver host's own decisions, under Wine: the command line, the modes that end at
// once, which input asks for a close, and when the password verifier is asked.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "saver/win32/command_line.h"
#include "saver/win32/host.h"
#include "saver/win32/password.h"
#include "saver/win32/saver_window.h"

namespace {

// ---- Command line -----------------------------------------------------------------------

TEST(HostCommandLine, ArgumentsStartAfterTheProgramNameAndItsBlanks) {
    struct Case {
        const char* line;
        const char* arguments;
    };
    // A quoted name ends at its closing quote, so the blank in "Program Files" does not split it;
    // an unquoted name ends at the first blank. Blanks behind the arguments are kept: "/s  " comes
    // back with both of them.
    const Case cases[] = {
        {"Orrelin.scr /s", "/s"},
        {"C:\\WINDOWS\\ORRELIN.SCR /p 1234", "/p 1234"},
        {"\"C:\\Program Files\\Orrelin.scr\" /c:5", "/c:5"},
        {"\"C:\\Program Files\\Orrelin.scr\"/s", "/s"},  // no blank after the quote
        {"Orrelin.scr \t  /s  ", "/s  "},                // tabs count as blanks here
        {"Orrelin.scr", ""},
        {"\"C:\\unclosed quote /s", ""},  // the name runs to the end
        {"\"\"   s", "s"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // EXPECT_STREQ tells null from an empty string, so a line without arguments has to yield
        // "" and not a null pointer.
        EXPECT_STREQ(ProgramArguments(c.line), c.arguments) << c.line;
    }
}

TEST(HostCommandLine, HandleIsTheLeadingDecimalDigits) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    // Reading stops at the first character that is not a digit: "12ab" gives 12 and "5:6" gives 5.
    // Text that does not begin with a digit gives 0, just as "0" does, so the result alone cannot
    // tell a missing number from a zero.
    const Case cases[] = {
        {"1234", 1234},    {"007", 7}, {"12ab", 12}, {"5:6", 5}, {"4294967295", 4294967295u},
        {"4294967296", 0},  // one more wraps, as 32-bit arithmetic does
        {"0", 0},          {"", 0},    {"x12", 0},   {" 12", 0},  // no blanks
        {"-5", 0},                                                // no sign
        {"+5", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHandle(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(HostCommandLine, FirstSignificantCharacterChoosesTheMode) {
    struct Case {
        const char* arguments;
        bool win9x;
        SaverMode mode;
        uint32_t handle;
    };
    // Leading spaces, "-" and "/" are skipped, and the next character picks the mode in either
    // case. The number's place depends on the mode: "C 77" gives 0 but "/c: 77" gives 77, while
    // "/p" takes its number with blanks, with a colon or directly behind the letter. In "/p::5"
    // one colon is passed over and the rest, ":5", has no leading digit, hence 0.
    const Case cases[] = {
        {"/s", false, SaverMode::FullScreen, 0},
        {"-S", false, SaverMode::FullScreen, 0},
        {"s", false, SaverMode::FullScreen, 0},
        {"/ s", false, SaverMode::FullScreen, 0},
        {"-/ -s", false, SaverMode::FullScreen, 0},
        {"/sx", false, SaverMode::FullScreen, 0},  // only the first letter counts
        {"", false, SaverMode::Settings, 0},
        {"  / -", false, SaverMode::Settings, 0},  // separators only
        {"/c", false, SaverMode::OwnedSettings, 0},
        {"/c:1234", false, SaverMode::OwnedSettings, 1234},
        {"-C:77", true, SaverMode::OwnedSettings, 77},
        {"/c:", false, SaverMode::OwnedSettings, 0},
        {"/c:x5", false, SaverMode::OwnedSettings, 0},
        {"C 77", false, SaverMode::OwnedSettings, 0},  // only the colon names the owner
        {"/c: 77", false, SaverMode::OwnedSettings, 77},
        {"/p 1234", false, SaverMode::Preview, 1234},
        {"/P1234", false, SaverMode::Preview, 1234},
        {"/p    42", false, SaverMode::Preview, 42},
        {"/l 1234", false, SaverMode::Preview, 1234},
        {"/L", false, SaverMode::Preview, 0},
        {"/p", false, SaverMode::Preview, 0},
        {"/p x1", false, SaverMode::Preview, 0},
        {"/p:1234", false, SaverMode::Preview, 1234},
        {"/P:42", false, SaverMode::Preview, 42},
        {"/l:1234", false, SaverMode::Preview, 1234},
        {"-L:9", false, SaverMode::Preview, 9},
        {"/p:", false, SaverMode::Preview, 0},
        {"/p::5", false, SaverMode::Preview, 0},  // one colon only
        {"/p:x5", false, SaverMode::Preview, 0},
        {"/a 1234", true, SaverMode::ChangePassword, 1234},
        {"-A", true, SaverMode::ChangePassword, 0},
        {"/a:1234", true, SaverMode::ChangePassword, 1234},
        {"/A:", true, SaverMode::ChangePassword, 0},
        {"/a:1234", false, SaverMode::Invalid, 0},
        {"/a 1234", false, SaverMode::Invalid, 0},  // no screen-saver password here
        {"/x", false, SaverMode::Invalid, 0},
        {"/?", true, SaverMode::Invalid, 0},
        {"1234", false, SaverMode::Invalid, 0},
        {"\t/s", false, SaverMode::Invalid, 0},  // only spaces, "-" and "/" are skipped
    };
    for (const Case& c : cases) {
        const ModeChoice choice = ChooseMode(c.arguments, c.win9x);
        // Both fields are checked for each line, because a rejected line must also drop its
        // number: "/a:1234" off the Windows 95 family gives Invalid with handle 0, not 1234.
        EXPECT_EQ(choice.mode, c.mode) << '"' << c.arguments << "\" win9x " << c.win9x;
        EXPECT_EQ(choice.handle, c.handle) << '"' << c.arguments << '"';
    }
}

// ---- Saver window fixture ---------------------------------------------------------------

LRESULT CALLBACK DefaultOnlyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // CreateWindowExA already sends messages here before SetUp has attached the state, so the
    // default handling must cope with a window that has none yet.
    return DefaultSaverProc(window, message, wParam, lParam);
}

// The verifier is a plain function without a context argument, so its call count and its prepared
// answer live in globals. They outlast a single test, which is why SetUp resets them.
int verifyCalls = 0;
BOOL verifyAnswer = FALSE;

// Answers at once without showing a dialog, so the tests run unattended and can count exactly how
// often the host asked.
BOOL WINAPI CountingVerifier(HWND) {
    ++verifyCalls;
    return verifyAnswer;
}

// A plain window whose procedure is the host's default handling, with fresh saver state.
class SaverWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        verifyCalls = 0;
        verifyAnswer = FALSE;
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefaultOnlyProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "OrrelinHostTestWindow";
        // The class stays registered between tests. When several run in one process, later
        // registrations fail because the name exists, and the window is then created from the
        // first one; the result is therefore not checked here.
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 64, 64, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        // The window gets a pointer to the fixture's own state, so a test can change a field and
        // the next message sees it.
        AttachSaverState(window, &state);
        // Starts the test with no close request left over from creating the window.
        DropCloseRequests();
    }
    // The window goes before the fixture's members do, so messages sent during its destruction
    // still find a living state.
    void TearDown() override { DestroyWindow(window); }

    // Whether a close request is waiting; takes them all.
    bool DropCloseRequests() {
        MSG message;
        bool found = false;
        // Only posted messages can be found this way; a WM_CLOSE that was sent would go straight
        // to the procedure. Removing the requests without dispatching them keeps the window alive
        // for the next case.
        while (PeekMessageA(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
            found = true;
        }
        return found;
    }

    // Declared before the state, which is built from it and works on this same object: tests
    // change the verifier here and expect GrantClose to notice through the state.
    PasswordVerifier verifier{false};
    SaverWindowState state{verifier, false};
    HWND window = nullptr;
};

TEST_F(SaverWindowTest, MouseMovementClosesBeyondFiftyPixelsFromTheLastPosition) {
    struct Case {
        int dx;
        int dy;
        bool closes;
    };
    // The distance is the sum of the horizontal and vertical parts, not the straight line. 25 + 25
    // = 50 does not close, while 26 + 25 = 51 does, although the straight distance there is only
    // about 36 pixels.
    const Case cases[] = {
        {0, 0, false}, {50, 0, false}, {0, -50, false}, {25, 25, false},  {-30, 20, false},
        {51, 0, true}, {0, 51, true},  {26, 25, true},  {-26, -25, true}, {200, 200, true},
    };
    // Far enough from the top left corner that the negative offsets stay on the screen.
    const POINT origin = {300, 300};
    for (const Case& c : cases) {
        state.lastCursor = origin;
        // The real cursor is moved because the handler measures from the cursor's position.
        // Reading it back separates a test bed that cannot place the cursor from a wrong decision
        // by the host.
        ASSERT_TRUE(SetCursorPos(origin.x + c.dx, origin.y + c.dy));
        POINT now;
        ASSERT_TRUE(GetCursorPos(&now));
        ASSERT_EQ(now.x, origin.x + c.dx) << "the test bed cannot place the cursor";
        ASSERT_EQ(now.y, origin.y + c.dy) << "the test bed cannot place the cursor";
        // The message's own coordinates are ignored: they claim no movement at all.
        DefaultSaverProc(window, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
        EXPECT_EQ(DropCloseRequests(), c.closes) << c.dx << ", " << c.dy;
        // A close request measures the next movement from where it happened.
        const POINT expected = c.closes ? now : origin;
        EXPECT_EQ(state.lastCursor.x, expected.x) << c.dx << ", " << c.dy;
        EXPECT_EQ(state.lastCursor.y, expected.y) << c.dx << ", " << c.dy;
    }
}

TEST_F(SaverWindowTest, InputClosesOnlyTheFullScreenSaverBeforeAnyCloseWasGranted) {
    struct Case {
        UINT message;
        WPARAM wParam;
        bool closes;
    };
    // The wheel distance sits in the high word as a signed 16-bit value: -120 is stored as 65416.
    // WM_ACTIVATEAPP with FALSE means that another program is taking over, so it counts as input;
    // with TRUE it does not. Releasing a key or button never asks for a close.
    const Case cases[] = {
        {WM_KEYDOWN, VK_SPACE, true},
        {WM_SYSKEYDOWN, VK_MENU, true},
        {WM_LBUTTONDOWN, 0, true},
        {WM_RBUTTONDOWN, 0, true},
        {WM_MBUTTONDOWN, 0, true},
        {WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), true},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), true},
        {WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), true},
        {WM_ACTIVATEAPP, FALSE, true},
        {WM_ACTIVATEAPP, TRUE, false},
        {WM_KEYUP, VK_SPACE, false},
        {WM_LBUTTONUP, 0, false},
        {WM_SHOWWINDOW, TRUE, false},
    };
    struct Situation {
        bool preview;
        bool closing;
        bool inVerify;
    };
    // Beyond the plain full-screen case, one flag is set at a time, which shows that each is
    // enough by itself to hold back the request.
    const Situation situations[] = {
        {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const Situation& situation : situations) {
        for (const Case& c : cases) {
            state.preview = situation.preview;
            state.closing = situation.closing;
            verifier.inVerify = situation.inVerify;
            // Calling the procedure directly makes the handling finish before the check, so any
            // request it posted is already in the queue.
            DefaultSaverProc(window, c.message, c.wParam, 0);
            const bool expected =
                c.closes && !situation.preview && !situation.closing && !situation.inVerify;
            EXPECT_EQ(DropCloseRequests(), expected)
                << "message " << std::hex << c.message << " preview " << situation.preview
                << " closing " << situation.closing << " inVerify " << situation.inVerify;
        }
    }
}

// Monitors came or went: the full-screen window covers the new desktop (and the scene follows
// the size it gets); a preview keeps the place its parent gives it.
TEST_F(SaverWindowTest, ADisplayChangeMakesTheFullScreenWindowCoverTheDesktop) {
    // The desktop may begin at negative coordinates when a monitor lies left of or above the
    // primary one, so all four edges are compared, not just the size.
    const Rect desktop = platform::GetDesktopRect();
    for (bool preview : {false, true}) {
        state.preview = preview;
        // Starts both rounds from the same place. The preview must stay there: left 10 and width
        // 64 give right 74, top 20 and height 48 give bottom 68.
        MoveWindow(window, 10, 20, 64, 48, FALSE);
        // The size in the message's last argument is 0 by 0, so the host has to ask for the
        // desktop itself instead of relying on the message. The call goes to HostWindowProc
        // directly because the fixture's window runs only the default handling.
        HostWindowProc(window, WM_DISPLAYCHANGE, 32, 0);
        RECT bounds;
        GetWindowRect(window, &bounds);
        const RECT expected = preview
                                  ? RECT{10, 20, 74, 68}
                                  : RECT{desktop.left, desktop.top, desktop.right, desktop.bottom};
        EXPECT_EQ(bounds.left, expected.left) << preview;
        EXPECT_EQ(bounds.top, expected.top) << preview;
        EXPECT_EQ(bounds.right, expected.right) << preview;
        EXPECT_EQ(bounds.bottom, expected.bottom) << preview;
    }
}

TEST_F(SaverWindowTest, SetCursorIsAnsweredByTheHost) {
    // A result of 1 tells Windows that the cursor is dealt with, which keeps the default handling
    // from putting the class cursor back.
    EXPECT_EQ(DefaultSaverProc(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0), 1);
}

// ---- Password check ---------------------------------------------------------------------

TEST_F(SaverWindowTest, WithoutVerifierEveryCloseIsGranted) {
    // The Windows 95 family is claimed but Load is not called, so there is no function to ask.
    verifier.win9x = true;
    EXPECT_TRUE(GrantClose(state, window));
    // Granting also marks the state as closing, and from then on input asks for no further close.
    EXPECT_TRUE(state.closing);
    EXPECT_EQ(verifyCalls, 0);
}

TEST_F(SaverWindowTest, VerifierDecidesOutsideThePauseAfterTheLastDialog) {
    struct Case {
        const char* name;
        bool inVerify;
        bool hasLastTime;
        DWORD sinceLast;  // ms before now that the last dialog ended
        BOOL answer;
        bool asked;
        bool granted;
    };
    // These cases place the end of the pause somewhere between 150 and 400 ms without fixing its
    // exact length. Within the pause the answer is set to TRUE, so a refusal there can only come
    // from the host and not from the verifier.
    const Case cases[] = {
        {"first close, refused", false, false, 0, FALSE, true, false},
        {"first close, accepted", false, false, 0, TRUE, true, true},
        {"just after a dialog", false, true, 0, TRUE, false, false},
        {"within the pause", false, true, 150, TRUE, false, false},
        {"after the pause", false, true, 400, TRUE, true, true},
        {"after the pause, refused", false, true, 400, FALSE, true, false},
        {"a dialog is up", true, false, 0, TRUE, false, false},
    };
    for (const Case& c : cases) {
        // A granted case leaves this set, so it is cleared before the next one.
        state.closing = false;
        // Stands for "no dialog has ended yet"; with it the first close is put to the verifier
        // without any waiting.
        verifier.lastVerifyTime = kNoVerifyTime;
        verifier.win9x = true;
        verifier.verifyFunction = CountingVerifier;
        verifier.inVerify = c.inVerify;
        verifyCalls = 0;
        verifyAnswer = c.answer;
        const DWORD before = GetTickCount();
        if (c.hasLastTime) {
            // Tick counts are unsigned, so this subtraction stays right modulo 2^32 even when the
            // system started less than sinceLast ago.
            verifier.lastVerifyTime = before - c.sinceLast;
        }
        EXPECT_EQ(GrantClose(state, window), c.granted) << c.name;
        EXPECT_EQ(verifyCalls, c.asked ? 1 : 0) << c.name;
        EXPECT_EQ(state.closing, c.granted) << c.name;
        // The flag must come back as it was: cleared again after a finished dialog, since input
        // would otherwise stay ignored, and still set when another dialog is up.
        EXPECT_EQ(verifier.inVerify, c.inVerify) << c.name;
        if (c.asked) {
            // The pause runs from the end of this dialog.
            EXPECT_NE(verifier.lastVerifyTime, kNoVerifyTime) << c.name;
            // The unsigned difference also catches a time that is too early: one tick before the
            // start would give 4294967295, far above 1000.
            EXPECT_LE(verifier.lastVerifyTime - before, 1000u) << c.name;
        }
    }
}

TEST_F(SaverWindowTest, PauseIsMeasuredAcrossTheTickCountWrap) {
    verifier.win9x = true;
    verifier.verifyFunction = CountingVerifier;
    verifyAnswer = TRUE;
    // Pretend the last dialog ended 2^32 - 50 ms "after" now: modulo 2^32 that is 50 ms ago.
    verifier.lastVerifyTime = GetTickCount() + 0xFFFFFFFFu - 49u;
    EXPECT_FALSE(GrantClose(state, window));
    EXPECT_EQ(verifyCalls, 0);
}

TEST_F(SaverWindowTest, VerifyRequestIsAnsweredOnlyOnTheWindows95Family) {
    verifier.verifyFunction = CountingVerifier;
    // The prepared answer is a yes, so the 0 expected below cannot be mistaken for a refusal by
    // the verifier.
    verifyAnswer = TRUE;
    verifier.win9x = false;
    EXPECT_EQ(SendMessageA(window, kVerifyRequest, 0, 0), 0);  // default processing
    EXPECT_EQ(verifyCalls, 0);
    verifier.win9x = true;
    // SendMessageA returns only after the procedure has run, so the verifier's answer comes back
    // as the result and the count is up to date on the next line.
    EXPECT_EQ(SendMessageA(window, kVerifyRequest, 0, 0), 1);
    EXPECT_EQ(verifyCalls, 1);
    verifier.verifyFunction = nullptr;
    EXPECT_EQ(SendMessageA(window, kVerifyRequest, 0, 0), 1);  // nothing to ask: granted
}

TEST_F(SaverWindowTest, VerifierIsNotLoadedOffTheWindows95Family) {
    verifier.win9x = false;
    verifier.Load();
    EXPECT_EQ(verifier.verifierModule, nullptr);
    EXPECT_EQ(verifier.verifyFunction, nullptr);
    // Unload has to accept a verifier for which nothing was loaded.
    verifier.Unload();
}

// ---- Modes that end at once -------------------------------------------------------------

TEST(HostDispatch, LinesThatNameNoModeOrNoWindowEndWithMinusOne) {
    // A window number that surely names no window: one that was just destroyed.
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    // Written in decimal, because ParseHandle reads nothing else.
    const std::string goneLine = "/p " + std::to_string(reinterpret_cast<UINT_PTR>(gone));
    // "/x" and "1" choose no mode. The others choose the preview, but with handle 0 or with the
    // number of a destroyed window, so there is no parent to draw in.
    const std::string lines[] = {"/x", "/p 0", "/p", "/l", "-l 0", goneLine, "1"};
    for (const std::string& line : lines) {
        EXPECT_EQ(Dispatch(GetModuleHandleA(nullptr), line.c_str()), -1) << line;
    }
    // On the Windows 95 family "/a" chooses the password change instead of an invalid line, so the
    // expectation holds only elsewhere.
    if (!IsWin9x()) {
        EXPECT_EQ(Dispatch(GetModuleHandleA(nullptr), "/a 1234"), -1);
    }
}

// ---- Settings owner ---------------------------------------------------------------------

HWND openedDialog = nullptr;
// A hook procedure receives no pointer of the caller's, so it leaves its findings in these
// globals; the test clears both before each case.
HWND dialogOwner = nullptr;

// Notes the first dialog that comes up, and who owns it, and cancels it.
LRESULT CALLBACK CancelFirstDialog(int code, WPARAM wParam, LPARAM lParam) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char className[16] = "";
    // The code is tested first because wParam is a window handle only for some hook codes.
    // "#32770" is the class name Windows gives its standard dialogs. Once a dialog is noted, later
    // activations leave the record alone.
    if (code == HCBT_ACTIVATE && openedDialog == nullptr &&
        GetClassNameA(window, className, sizeof className) > 0 &&
        std::strcmp(className, "#32770") == 0) {
        openedDialog = window;
        dialogOwner = GetWindow(window, GW_OWNER);
        // Posted rather than sent, because the dialog is still being activated at this point. Its
        // message loop picks the command up afterwards and acts as if Cancel had been pressed.
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    }
    // The result is passed on, since a non-zero value from this kind of hook would prevent the
    // activation.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::string Number(HWND window) {
    return std::to_string(reinterpret_cast<UINT_PTR>(window));
}

TEST(HostDispatch, SettingsAreOwnedByTheNamedWindowElseByTheForegroundWindow) {
    // Wine shows the Unix root directory as drive Z:, so the prefix turns an absolute Unix path
    // into one that Windows functions accept.
    char path[MAX_PATH] = "Z:";
    // The limit leaves room for "Z:" and the terminator: 2 + 257 + 1 = 260 characters. A longer
    // path is cut off.
    std::strncat(path, ORRELIN_SCR_PATH, sizeof path - 3);
    // Opened as data: the saver's resources become readable but none of its code runs. The code
    // under test is the Dispatch linked into this program, which gets this module as its instance.
    HMODULE saver = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(saver, nullptr) << "cannot open " << ORRELIN_SCR_PATH;
    auto makeWindow = [](DWORD style) {
        return CreateWindowExA(0, "STATIC", "", style, 0, 0, 50, 50, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    };
    // Visible, so that it can take the foreground; the named window stays hidden and does not
    // compete for it.
    HWND front = makeWindow(WS_POPUP | WS_VISIBLE);
    HWND named = makeWindow(WS_POPUP);
    HWND gone = makeWindow(WS_POPUP);
    ASSERT_TRUE(front != nullptr && named != nullptr && gone != nullptr);
    // Destroyed only after the other two exist, so neither of them can have been given its number.
    DestroyWindow(gone);

    struct Case {
        std::string line;
        bool ownedByNamed;  // else by the foreground window
    };
    const Case cases[] = {
        {"/c:" + Number(named), true},
        {"-C:" + Number(named), true},
        {"/c:" + Number(gone), false},  // no longer a window
        {"/c", false},
        {"/c:0", false},
    };
    // Limited to this thread, on which Dispatch is called. Without the hook nothing would cancel
    // the dialog and the test would wait for a user.
    HHOOK hook = SetWindowsHookExA(WH_CBT, CancelFirstDialog, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    for (const Case& c : cases) {
        // A closed dialog hands the foreground on; each case starts from the same one.
        SetForegroundWindow(front);
        // The actual foreground window is read back, since Windows may refuse the request. It must
        // differ from the named window, or the two possible owners could not be told apart.
        const HWND foreground = GetForegroundWindow();
        ASSERT_NE(foreground, nullptr);
        ASSERT_NE(foreground, named);
        openedDialog = nullptr;
        dialogOwner = nullptr;
        Dispatch(saver, c.line.c_str());
        // Checked apart from the owner, so a dialog that never opened is reported as such and not
        // merely as a wrong owner.
        EXPECT_NE(openedDialog, nullptr) << c.line;
        EXPECT_EQ(dialogOwner, c.ownedByNamed ? named : foreground) << c.line;
    }
    UnhookWindowsHookEx(hook);
    DestroyWindow(named);
    DestroyWindow(front);
    FreeLibrary(saver);
}

}  // namespace
