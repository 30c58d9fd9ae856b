// A stand-in for the display control panel's preview monitor, for the end-to-end tests:
//   preview_host.exe SAVER OUTPUT.ppm [MILLISECONDS]
// It opens a 152 x 112 window, starts "SAVER /p <window number>", lets the preview run for a
// while (2500 ms unless given), copies the saver's child window's pixels into OUTPUT.ppm,
// then closes its window, which ends the preview, and waits for the saver to exit.
//   preview_host.exe /p WINDOW
// is a control saver: a preview child that paints itself grey until its parent closes, so a
// test bed can tell whether another process's drawing in a child window reaches the screen.
// Exit status: 0 when the preview showed sprites (enough pixels that are not black) and the
// saver ended with 0; 2 bad arguments or no window; 3 no saver child window; 4 the picture is
// black; 5 the saver did not end or ended with another code. Findings go to stdout.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kWidth = 152;
const int kHeight = 112;
const int kEnoughPixels = 20;  // a scaled sprite covers far more; noise never does
const char kClassName[] = "OrrelinPreviewMonitor";

LRESULT CALLBACK MonitorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Keeps the window answering: the saver's child sends its parent messages while it starts.
void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The window's client pixels as red-green-blue rows, top row first.
std::vector<unsigned char> Capture(HWND window) {
    std::vector<unsigned char> rgb;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section != nullptr && bits != nullptr) {
        HGDIOBJ previous = SelectObject(memory, section);
        BitBlt(memory, 0, 0, kWidth, kHeight, source, 0, 0, SRCCOPY);
        GdiFlush();
        const unsigned char* pixels = static_cast<const unsigned char*>(bits);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            rgb.push_back(pixels[i * 4 + 2]);
            rgb.push_back(pixels[i * 4 + 1]);
            rgb.push_back(pixels[i * 4 + 0]);
        }
        SelectObject(memory, previous);
        DeleteObject(section);
    }
    DeleteDC(memory);
    ReleaseDC(window, source);
    return rgb;
}

bool WritePpm(const char* path, const std::vector<unsigned char>& rgb) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return std::fclose(file) == 0 && written;
}

int CountLit(const std::vector<unsigned char>& rgb) {
    int lit = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 60) {
            ++lit;
        }
    }
    return lit;
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        FillRect(context, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int RunControlSaver(HWND parent) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ControlProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "WindowsScreenSaverClass";
    RegisterClassA(&windowClass);
    RECT client = {};
    GetClientRect(parent, &client);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "Preview", WS_CHILD | WS_VISIBLE, 0,
                                  0, client.right, client.bottom, parent, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return -1;
    }
    SetTimer(window, 1, 30, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) {
            InvalidateRect(window, nullptr, FALSE);
        }
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "/p") == 0) {
        return RunControlSaver(reinterpret_cast<HWND>(std::strtoul(argv[2], nullptr, 10)));
    }
    if (argc < 3) {
        std::printf("usage: preview_host.exe SAVER OUTPUT.ppm [MILLISECONDS]\n");
        return 2;
    }
    const DWORD runFor = argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 2500;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MonitorProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
    HWND monitor =
        CreateWindowExA(0, kClassName, "Preview monitor", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                        100, 100, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
    if (monitor == nullptr) {
        std::printf("no monitor window\n");
        return 2;
    }
    PumpFor(200);

    char commandLine[MAX_PATH + 64];
    std::snprintf(commandLine, sizeof commandLine, "\"%s\" /p %lu", argv[1],
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(monitor)));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("cannot start %s\n", commandLine);
        return 2;
    }
    std::printf("started %s\n", commandLine);
    PumpFor(runFor);

    int status = 0;
    HWND child = FindWindowExA(monitor, nullptr, "WindowsScreenSaverClass", "Preview");
    if (child == nullptr) {
        std::printf("no saver window inside the monitor\n");
        status = 3;
    } else {
        RECT client = {};
        GetClientRect(child, &client);
        std::printf("saver window %ld x %ld\n", client.right, client.bottom);
        const std::vector<unsigned char> rgb = Capture(child);
        if (!WritePpm(argv[2], rgb)) {
            std::printf("cannot write %s\n", argv[2]);
        }
        const int lit = CountLit(rgb);
        std::printf("lit pixels %d of %d\n", lit, kWidth * kHeight);
        if (lit < kEnoughPixels) {
            status = 4;
        }
    }

    // Closing the monitor destroys the preview window, which ends the saver.
    DestroyWindow(monitor);
    PumpFor(100);
    DWORD exitCode = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exitCode);
        std::printf("saver exit code %ld\n", static_cast<long>(exitCode));
    } else {
        std::printf("the saver did not end with its window\n");
        TerminateProcess(process.hProcess, 1);
    }
    if (status == 0 && exitCode != 0) {
        status = 5;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}
