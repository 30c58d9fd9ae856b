// The windows both native hosts share: window classes, windows with their client size and
// framebuffer, and one thread's message queue. What hosts and tests use of them (what the
// windows keep of each window is in window_record.h).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/native/message_queue.h"
#include "platform/platform.h"

namespace native {

// The window while it lives; null for null, unknown or destroyed windows.
platform::Window* LiveWindow(platform::Window* window);
// Every window since the last ForgetWindows, in the order made, destroyed ones too (a stale
// handle never names a newer window).
const std::vector<std::unique_ptr<platform::Window>>& AllWindows();
bool IsChildWindow(const platform::Window& window);

// Gives the window a new client size and a new black framebuffer; sends nothing.
void ResizeClient(platform::Window* window, int width, int height);
// Blackens every framebuffer without showing it.
void ClearFramebuffers();
// Frees every window's framebuffer and host part and forgets the windows, the classes and the
// queue, without a message.
void ForgetWindows();

MessageQueue& Queue();
// Runs the message loop: delivers queued messages (posted ones in order, then paint messages
// of invalidated windows) until the queue is empty, the quit message is next (it stays queued)
// or `limit` have been delivered; returns how many were delivered.
int PumpMessages(int limit);
// Posted messages waiting, not counting pending paint and quit messages.
size_t QueuedMessages();
// Whether PostQuit was called since ForgetWindows, and its latest exit code.
bool QuitPosted(int* exitCode);
// Windows created and not yet destroyed.
size_t LiveWindows();

}  // namespace native
