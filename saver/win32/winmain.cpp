// The program entry until the full host arrives: it honours the screen-saver command line
// with a black saver window that ends on input, and leaves the other modes at once.
#include <windows.h>

#include <cstdlib>

namespace {

const char kClassName[] = "WindowsScreenSaverClass";
const int kMouseThreshold = 50;  // pixels, horizontal plus vertical distance

POINT startCursor;
bool cursorKnown = false;

LRESULT CALLBACK SaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            cursorKnown = GetCursorPos(&startCursor) != 0;
            break;
        case WM_SETCURSOR:
            if (!(GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) {
                break;
            }
            POINT now;
            if (!GetCursorPos(&now)) {
                break;
            }
            if (!cursorKnown) {
                startCursor = now;
                cursorKnown = true;
            } else if (std::abs(now.x - startCursor.x) + std::abs(now.y - startCursor.y) >
                       kMouseThreshold) {
                PostMessageA(window, WM_CLOSE, 0, 0);
            }
            break;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (!(GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
                PostMessageA(window, WM_CLOSE, 0, 0);
            }
            break;
        case WM_ACTIVATEAPP:
            if (wParam == FALSE && !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) {
                PostMessageA(window, WM_CLOSE, 0, 0);
            }
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Decimal digits from the start of the text; 0 when it starts with anything else.
UINT_PTR ParseHandle(const char* text) {
    UINT_PTR value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + static_cast<UINT_PTR>(*text - '0');
        ++text;
    }
    return value;
}

int RunSaver(HINSTANCE instance, HWND parent) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SaverProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(100));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassA(&windowClass)) {
        return -1;
    }
    HWND window;
    if (parent) {
        RECT client;
        GetClientRect(parent, &client);
        window =
            CreateWindowExA(0, kClassName, "Preview", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                            client.right, client.bottom, parent, nullptr, instance, nullptr);
    } else {
        window = CreateWindowExA(WS_EX_TOPMOST, kClassName, "Screen Saver",
                                 WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                 nullptr, nullptr, instance, nullptr);
        if (window) {
            SetForegroundWindow(window);
        }
    }
    if (!window) {
        return -1;
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

// Skips the program name (quoted or not) and the blanks after it.
const char* Arguments(const char* line) {
    if (*line == '"') {
        ++line;
        while (*line && *line != '"') {
            line = CharNextA(line);
        }
        if (*line == '"') {
            ++line;
        }
    } else {
        while (static_cast<unsigned char>(*line) > ' ') {
            ++line;
        }
    }
    while (*line && static_cast<unsigned char>(*line) <= ' ') {
        ++line;
    }
    return line;
}

int Dispatch(HINSTANCE instance, const char* arguments) {
    for (const char* p = arguments; *p; ++p) {
        switch (*p) {
            case ' ':
            case '-':
            case '/':
                continue;
            case 's':
            case 'S':
                return RunSaver(instance, nullptr);
            case 'p':
            case 'P':
            case 'l':
            case 'L': {
                ++p;
                while (*p == ' ') {
                    ++p;
                }
                HWND parent = reinterpret_cast<HWND>(ParseHandle(p));
                return parent && IsWindow(parent) ? RunSaver(instance, parent) : -1;
            }
            case 'c':
            case 'C':
            case 'a':
            case 'A':
                return 0;  // settings and password change come with the full host
            default:
                return -1;
        }
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return Dispatch(instance, Arguments(GetCommandLineA()));
}
