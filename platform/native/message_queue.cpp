// The native backends' message queue.
#include "platform/native/message_queue.h"

#include <algorithm>
#include <cstring>

namespace native {

// Keeps posted messages in arrival order, and holds the quit message apart as a flag and an exit
// code. Quitting therefore takes no place in the queue and works even when posting is refused.
bool MessageQueue::Post(const platform::Message& message) {
    if (messages_.size() >= kLimit) {
        return false;
    }
    messages_.push_back(message);
    return true;
}

void MessageQueue::DropMessagesOf(platform::Window* window) {
    Drop([window](const platform::Message& m) { return m.window == window; });
}

void MessageQueue::PostQuit(int exitCode) {
    // Calling this again before the quit is taken replaces the exit code; there is still one quit
    // pending.
    quitPending_ = true;
    exitCode_ = exitCode;
}

bool MessageQueue::TakeQuit(platform::Message* out, bool remove) {
    if (!quitPending_) {
        return false;
    }
    if (out != nullptr) {
        *out = platform::Message{nullptr, platform::kMsgQuit, static_cast<uintptr_t>(exitCode_), 0};
    }
    if (remove) {
        quitPending_ = false;
    }
    return true;
}

int CopyClassName(const std::string& name, char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    // One byte is kept for the terminator: a 10-character name with capacity 8 copies and returns
    // 7.
    const size_t length = std::min(name.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace native
