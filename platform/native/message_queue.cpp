// The native backends' message queue.
#include "platform/native/message_queue.h"

namespace native {

// The size is tested before the push, so message 10000 still goes in and the next one is refused;
// nothing already queued is displaced.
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

// The quit message lives in flags outside messages_, so a full queue cannot refuse it, and two
// calls before it is taken yield one message with the later code.
void MessageQueue::PostQuit(int exitCode) {
    quitPending_ = true;
    quitPosted_ = true;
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

bool MessageQueue::QuitPosted(int* exitCode) const {
    if (exitCode != nullptr && quitPosted_) {
        *exitCode = exitCode_;
    }
    return quitPosted_;
}

}  // namespace native
