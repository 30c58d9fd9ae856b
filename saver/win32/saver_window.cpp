/*
 * Runs the saver window's messages in two stages around its scene. HostWindowProc sees a message
 * first and may answer it itself; what it lets through goes to the scene, whose default handler
 * leads back to DefaultSaverProc. Input there only posts WM_CLOSE, so a close starts again at
 * HostWindowProc, where GrantClose may ask for the password. Both stages share the
 * SaverWindowState kept in the window's user data, and its closing flag, once set, silences input,
 * painting and timers.
 */
#include "saver/win32/saver_window.h"

#include <cstdlib>

#include "platform/win32/handles.h"
#include "saver/scene.h"
#include "saver/settings_store.h"
#include "saver/win32/library_entry.h"

namespace {

// Null until WM_NCCREATE or AttachSaverState has stored a state, so callers test for it.
SaverWindowState* StateOf(HWND window) {
    return reinterpret_cast<SaverWindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT ToSceneProc(SaverWindowState& saver, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) {
    return saver.scene.SceneWindowProc(platform::win32::FromWindow(window), message, wParam,
                                       lParam);
}

// The run's settings are read once, here, with the saver window as the class of a key that
// must be created; the scene starts with them.
void StartScene(SaverWindowState& saver, HWND window) {
    platform::Window* shown = platform::win32::FromWindow(window);
    HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    // The key has to be selected before ReadAll, which takes no key of its own.
    SettingsStore::SelectKey(kSettingsKeyPath, shown);
    saver.scene.Start(shown, platform::win32::FromModule(module), SettingsStore::ReadAll());
}

// Gives DefaultSaverProc the portable signature that SceneHost's defaultHandler takes.
intptr_t SceneDefault(platform::Window* window, uint32_t message, uintptr_t wParam,
                      intptr_t lParam) {
    return DefaultSaverProc(platform::win32::ToWindow(window), message, wParam, lParam);
}

// Takes the input context off the window and keeps the old one for RestoreInputContext. If the
// library or its entry is absent, savedInputContext stays null and nothing is restored later.
void DetachInputContext(SaverWindowState& saver, HWND window) {
    // Only a library the process already has: loading it here would bring the input method in.
    saver.imeModule = GetModuleHandleA("IMM32.DLL");
    if (saver.imeModule == nullptr) {
        return;
    }
    saver.associateFunction = FindEntry<AssociateFunction>(saver.imeModule, "ImmAssociateContext");
    if (saver.associateFunction != nullptr) {
        saver.savedInputContext = saver.associateFunction(window, nullptr);
    }
}

void RestoreInputContext(const SaverWindowState& saver, HWND window) {
    if (saver.imeModule != nullptr && saver.associateFunction != nullptr &&
        saver.savedInputContext != nullptr) {
        saver.associateFunction(window, saver.savedInputContext);
    }
}

void CoverDesktop(HWND window) {
    const Rect desktop = platform::GetDesktopRect();
    // Left and top may be negative when a monitor lies left of or above the primary one: a desktop
    // from -1920 to 1920 gives x = -1920 and width 3840.
    SetWindowPos(window, HWND_TOPMOST, desktop.left, desktop.top, desktop.right - desktop.left,
                 desktop.bottom - desktop.top, SWP_NOACTIVATE);
}

POINT CursorPosition() {
    POINT position = {0, 0};
    GetCursorPos(&position);
    return position;
}

LRESULT OnClose(SaverWindowState& saver, HWND window, WPARAM wParam, LPARAM lParam) {
    if (!GrantClose(saver, window)) {
        // Refused: measure the next movement from here, and keep the scene running.
        saver.lastCursor = CursorPosition();
        // Returning here keeps WM_CLOSE from DefWindowProc, which would destroy the window.
        return 0;
    }
    return ToSceneProc(saver, window, WM_CLOSE, wParam, lParam);
}

LRESULT OnHelp(SaverWindowState& saver, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!saver.preview) {
        return ToSceneProc(saver, window, message, wParam, lParam);
    }
    // The control panel answers help for its preview monitor.
    HWND parent = GetParent(window);
    if (parent != nullptr && IsWindow(parent)) {
        PostMessageA(parent, message, reinterpret_cast<WPARAM>(parent), lParam);
    }
    return 1;
}

bool SwallowedCommand(WPARAM command) {
    // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
    // before comparing: 0xF142 becomes 0xF140, which is SC_SCREENSAVE.
    switch (command & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_SCREENSAVE:  // a saver is running already
            return true;
        default:
            return false;
    }
}

LRESULT OnMouseMove(SaverWindowState& saver, HWND window, WPARAM wParam, LPARAM lParam) {
    // The message's own coordinates are client-relative and may be synthetic; the cursor is
    // what the user moved.
    const POINT now = CursorPosition();
    // The distance runs from lastCursor, not from the previous message, so slow movement adds up.
    // A move of 30 across and 20 down makes 50 and is ignored; 30 and 21 makes 51 and asks for a
    // close.
    if (std::abs(now.x - saver.lastCursor.x) + std::abs(now.y - saver.lastCursor.y) >
        kMouseThreshold) {
        RequestClose(window);
        // The next request needs a further movement past the threshold, so one long sweep does not
        // post a close for each message.
        saver.lastCursor = now;
    }
    return DefWindowProcA(window, WM_MOUSEMOVE, wParam, lParam);
}

}  // namespace

SceneHost SaverSceneHost(bool preview) {
    SceneHost host;
    host.defaultHandler = SceneDefault;
    host.stageFollowsWindow = !preview;
    return host;
}

void AttachSaverState(HWND window, SaverWindowState* state) {
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
}

// Preview windows, systems outside the Windows 95 family and closes already granted pass without a
// question, and closing is left as it was. Only a Granted verdict sets it, so the user is not
// asked twice.
bool GrantClose(SaverWindowState& saver, HWND window) {
    if (saver.preview || !saver.verifier.win9x || saver.closing) {
        return true;
    }
    // The verifier's kVerifyRequest re-enters this window's procedures during this call and is
    // answered in DefaultSaverProc.
    switch (saver.verifier.VerifyOnClose(window)) {
        case CloseVerdict::Granted:
            saver.closing = true;
            return true;
        case CloseVerdict::Refused:
            HideCursor();
            return false;
        case CloseVerdict::NotNow:
            // The cursor is left alone here, because a password dialog may still be up and using
            // it.
            break;
    }
    return false;
}

// Lasts only until something sets a cursor again, which is why several messages repeat it.
void HideCursor() {
    SetCursor(nullptr);
}

// Posted, not sent: the message being handled finishes before the close and its password check
// begin.
void RequestClose(HWND window) {
    PostMessageA(window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before WM_CREATE, so the state is in place when the scene is started.
    if (message == WM_NCCREATE) {
        AttachSaverState(window, static_cast<SaverWindowState*>(
                                     reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    }
    SaverWindowState* state = StateOf(window);
    if (state == nullptr) {
        // Only the first messages of a creation come before the state is known.
        return DefWindowProcA(window, message, wParam, lParam);
    }
    SaverWindowState& saver = *state;
    switch (message) {
        case WM_CREATE:
            DetachInputContext(saver, window);
            // Without this starting point the first mouse move would be measured from (0, 0) and
            // could close the saver at once.
            saver.lastCursor = CursorPosition();
            if (!saver.preview) {
                HideCursor();
            }
            StartScene(saver, window);
            break;
        case WM_DESTROY:
            // Done while the window handle is still valid; the scene gets WM_DESTROY afterwards.
            RestoreInputContext(saver, window);
            PostQuitMessage(0);
            break;
        case WM_CLOSE:
            return OnClose(saver, window, wParam, lParam);
        case WM_SETTEXT:
            return 0;
        case WM_PAINT:
            if (saver.closing) {
                // DefWindowProc validates the update region, so WM_PAINT does not keep coming back
                // while the scene is left out.
                return DefWindowProcA(window, message, wParam, lParam);
            }
            if (!saver.preview) {
                HideCursor();
            }
            break;
        case WM_HELP:
        case WM_CONTEXTMENU:
            return OnHelp(saver, window, message, wParam, lParam);
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            if (saver.closing) {
                return DefWindowProcA(window, message, wParam, lParam);
            }
            break;
        case WM_SYSCOMMAND:
            if (!saver.preview && SwallowedCommand(wParam)) {
                return 0;
            }
            break;
        case WM_DISPLAYCHANGE:
            // Monitors came or went: the full-screen window covers the desktop again, and
            // the scene follows the size it gets.
            if (!saver.preview) {
                CoverDesktop(window);
            }
            break;
        case WM_TIMER:
            if (saver.closing) {
                // The scene gets no more timer messages once a close is granted.
                return 0;
            }
            Sleep(0);
            break;
        default:
            break;
    }
    return ToSceneProc(saver, window, message, wParam, lParam);
}

// The order of the tests matters: preview and closing windows get plain default handling, the
// password request comes next, and only then is input read as a wish to close.
LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SaverWindowState* state = StateOf(window);
    if (state == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    SaverWindowState& saver = *state;
    if (saver.preview || saver.closing || message == WM_CLOSE) {
        // The password check for a close has run in HostWindowProc already.
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Tested ahead of inVerify, so the request is answered even when that flag is already set.
    if (message == kVerifyRequest) {
        if (!saver.verifier.win9x) {
            return DefWindowProcA(window, message, wParam, lParam);
        }
        return saver.verifier.Ask(window);
    }
    // While the password dialog is up, its keys, mouse movement and activation changes must not
    // ask for another close, and the cursor stays visible.
    if (saver.verifier.inVerify) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
        case WM_SHOWWINDOW:
            if (wParam != 0) {
                HideCursor();
            }
            break;
        case WM_ACTIVATEAPP:
            if (wParam == 0) {
                // Another application came to the front: the user is back.
                RequestClose(window);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            HideCursor();
            // A nonzero answer ends cursor processing; DefWindowProc could put the class cursor
            // back.
            return 1;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:  // the extra buttons and the wheels are input like the others
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            RequestClose(window);
            break;
        case WM_MOUSEMOVE:
            return OnMouseMove(saver, window, wParam, lParam);
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
