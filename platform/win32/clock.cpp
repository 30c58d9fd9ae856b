// Clocks: the multimedia timer, the tick count, sleeping and calendar time.
#include "platform/win32/handles.h"

#include <mmsystem.h>

#include <ctime>

namespace platform {

uint32_t MediaTime() {
    return timeGetTime();
}

uint32_t TickCount() {
    return GetTickCount();
}

void SleepFor(uint32_t milliseconds) {
    Sleep(milliseconds);
}

uint32_t CalendarSeconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace platform
