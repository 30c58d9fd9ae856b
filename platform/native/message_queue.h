// Internal to the native backends (headless and Linux): one thread's queue of posted messages
// and its quit message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace native {

class MessageQueue {
  public:
    // The system's limit of posted messages per queue.
    static constexpr size_t kLimit = 10000;

    // False when the queue is full.
    bool Post(const platform::Message& message);
    size_t Size() const { return messages_.size(); }

    // The first posted message `matches` accepts, taken out when `remove`; out may be null.
    template <typename Predicate>
    bool TakePosted(platform::Message* out, bool remove, Predicate matches) {
        for (auto it = messages_.begin(); it != messages_.end(); ++it) {
            if (matches(*it)) {
                if (out != nullptr) {
                    *out = *it;
                }
                if (remove) {
                    messages_.erase(it);
                }
                return true;
            }
        }
        return false;
    }

    // Forgets every posted message `matches` accepts.
    template <typename Predicate>
    void Drop(Predicate matches) {
        for (auto it = messages_.begin(); it != messages_.end();) {
            it = matches(*it) ? messages_.erase(it) : it + 1;
        }
    }
    void DropMessagesOf(platform::Window* window);

    void PostQuit(int exitCode);
    // The quit message once it is posted, taken when `remove`; out may be null.
    bool TakeQuit(platform::Message* out, bool remove);
    // Whether PostQuit was ever called, also after its message was taken, and the latest exit
    // code.
    bool QuitPosted(int* exitCode) const;

  private:
    std::deque<platform::Message> messages_;
    bool quitPending_ = false;
    bool quitPosted_ = false;
    int exitCode_ = 0;
};

}  // namespace native
