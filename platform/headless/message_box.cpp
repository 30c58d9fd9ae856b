// Headless backend: the application's message boxes join the framework's reports, so tests
// read both from one list (the flags take the icon's place).
#include "platform/platform.h"

namespace platform {

int ShowMessageBox(Window* owner, const char* text, const char* caption, uint32_t flags) {
    return ShowReport(caption, text, flags);
}

}  // namespace platform
