// The program entry of Orrelin.scr.
#include <windows.h>

#include "saver/win32/host.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    HostMain();
}
