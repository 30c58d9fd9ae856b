// The application's own message boxes over user32.
#include "platform/win32/handles.h"

namespace platform {

int ShowMessageBox(Window* owner, const char* text, const char* caption, uint32_t flags) {
    return MessageBoxA(win32::ToWindow(owner), text ? text : "", caption ? caption : "", flags);
}

}  // namespace platform
