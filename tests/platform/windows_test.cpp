// The windows and their message queue, on either native backend: creation, destruction order,
// delivery order, quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/native/windows.h"
#include "platform/platform.h"
#include "tests/platform/backend.h"

namespace {

// Creates, messages and destroys windows through the platform calls and compares what their window
// procedure received with the expected order. Recorder logs each message into the shared
// deliveries list, and two more globals steer how it answers. The fixture resets all three and
// registers the class before a test makes its windows. Posted messages wait until PumpMessages or
// a peek takes them, while create and destroy messages reach Recorder during the call itself.
// Tests clear the list after their setup so that indices count from the step under test.
constexpr uint32_t kDrive = 7427;

// The window may be gone by the time a test looks, so the pointer serves for comparing and for
// asking whether it is alive.
struct Delivery {
    platform::Window* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

std::vector<Delivery> deliveries;
// What Recorder returns for the create message: 0 lets creation go on, -1 makes it fail.
intptr_t createAnswer = 0;
// How many more times Recorder may post kDrive again; at 0 the chain ends.
int reposts = 0;

// Logs before handling, because handling can deliver further messages: the default answer to a
// close destroys the window, and its destroy message must come later in the list.
intptr_t Recorder(platform::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    deliveries.push_back({window, message, wParam, lParam});
    if (message == platform::kMsgCreate) {
        return createAnswer;
    }
    if (message == kDrive && reposts > 0) {  // drives itself, as the scene does
        --reposts;
        platform::PostWindowMessage(window, kDrive, wParam, lParam);
    }
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

class WindowsTest : public ::testing::Test {
  protected:
    // The backend is reset before registering, since a name already taken in the module is refused
    // and a class left from an earlier test would fail the assertion.
    void SetUp() override {
        backend::Reset();
        deliveries.clear();
        createAnswer = 0;
        reposts = 0;
        ASSERT_TRUE(platform::RegisterWindowClass(module, "Recorder", Recorder));
    }
    void TearDown() override { backend::Reset(); }

    // Returns null when creation fails, so tests can check refusals through it too.
    platform::Window* Make(uint32_t style, platform::Window* parent, int width = 10,
                           int height = 10) {
        return platform::CreateAppWindow(module, "Recorder", "", style, 0, 0, 0, width, height,
                                         parent);
    }
    // Just the message numbers, in order of delivery, for comparing against a whole expected
    // sequence.
    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> out;
        for (const Delivery& d : deliveries) {
            out.push_back(d.message);
        }
        return out;
    }

    platform::Module* module = platform::ProgramModule();
};

TEST_F(WindowsTest, ClassesAreFoundByModuleAndNameWithoutRegardToCase) {
    EXPECT_FALSE(platform::RegisterWindowClass(module, "RECORDER", Recorder));
    // The same name under another module is a separate class, not a duplicate.
    EXPECT_TRUE(platform::RegisterWindowClass(backend::OtherModule(), "Recorder", Recorder));
    EXPECT_EQ(platform::CreateAppWindow(module, "Unknown", "", 0, 0, 0, 0, 5, 5, nullptr), nullptr);

    platform::Window* window =
        platform::CreateAppWindow(module, "recorder", "", 0, 0, 0, 0, 5, 5, nullptr);
    ASSERT_NE(window, nullptr);
    // Room for four characters and the terminator, so "Recorder" is cut to "Reco" and 4 is
    // returned.
    char name[5];
    EXPECT_EQ(platform::WindowClassName(window, name, sizeof name), 4);
    EXPECT_EQ(std::string(name), "Reco");  // cut, in the registered spelling
    platform::DestroyAppWindow(window);
    EXPECT_EQ(platform::WindowClassName(window, name, sizeof name), 0);
}

TEST_F(WindowsTest, CreationSendsCreateAndSizesTheClientArea) {
    platform::Window* popup = Make(platform::kStylePopup, nullptr, 152, 112);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Messages(), std::vector<uint32_t>{platform::kMsgCreate});
    platform::Window* child = Make(platform::kStyleChild, popup, 30, 20);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(platform::GetClientSize(child, &width, &height));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);
    ASSERT_TRUE(platform::GetClientSize(popup, &width, &height));
    EXPECT_EQ(width, 152);
    EXPECT_EQ(height, 112);

    EXPECT_EQ(Make(platform::kStyleChild, nullptr), nullptr);  // a child needs its parent
    // The popup and its child; the refused window is not counted.
    EXPECT_EQ(native::LiveWindows(), 2u);
}

// A create handler answering -1 fails creation; the window still gets its destroy message.
TEST_F(WindowsTest, CreateAnsweringMinusOneFailsCreation) {
    createAnswer = -1;
    EXPECT_EQ(Make(0, nullptr), nullptr);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{platform::kMsgCreate, platform::kMsgDestroy}));
    EXPECT_EQ(native::LiveWindows(), 0u);
    // Make returned null, so the log is the one place that still has the failed window's pointer.
    EXPECT_FALSE(platform::IsWindowAlive(deliveries[0].window));
}

// Owned windows go before their owner, children after it; queued messages go with them.
TEST_F(WindowsTest, DestructionOrderAndWhatGoesWithIt) {
    platform::Window* top = Make(platform::kStylePopup, nullptr);
    platform::Window* child = Make(platform::kStyleChild, top);
    // Without the child style, the parent argument makes top the owner of this window.
    platform::Window* owned = Make(0, top);
    platform::PostWindowMessage(child, platform::kMsgUser, 1, 0);
    platform::PostWindowMessage(nullptr, platform::kMsgUser, 2, 0);
    // Drops the three create messages, leaving the destroy messages to start at index 0.
    deliveries.clear();

    platform::DestroyAppWindow(top);
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[0].window, owned);
    EXPECT_EQ(deliveries[1].window, top);
    EXPECT_EQ(deliveries[2].window, child);
    for (const Delivery& d : deliveries) {
        EXPECT_EQ(d.message, platform::kMsgDestroy);
    }
    EXPECT_FALSE(platform::IsWindowAlive(child));
    EXPECT_EQ(native::QueuedMessages(), 1u);  // the thread message stays
    EXPECT_TRUE(backend::Shown(top).pixels.empty());
    EXPECT_FALSE(platform::PostWindowMessage(top, platform::kMsgUser, 0, 0));
    EXPECT_EQ(platform::SendWindowMessage(top, platform::kMsgUser, 0, 0), 0);
    platform::DestroyAppWindow(top);  // twice is harmless
    EXPECT_EQ(deliveries.size(), 3u);
}

TEST_F(WindowsTest, CloseByDefaultDestroys) {
    platform::Window* window = Make(platform::kStylePopup, nullptr);
    platform::PostWindowMessage(window, platform::kMsgClose, 0, 0);
    // The count is 1 because the destroy message is delivered inside the handling of the close and
    // not taken from the queue.
    EXPECT_EQ(native::PumpMessages(10), 1);
    EXPECT_FALSE(platform::IsWindowAlive(window));
}

// Posted messages in order, then the quit message, which ends the loop and stays queued;
// paint messages of invalidated windows only when nothing is posted.
TEST_F(WindowsTest, DeliveryOrderAndQuit) {
    platform::Window* a = Make(platform::kStylePopup, nullptr);
    platform::Window* b = Make(platform::kStylePopup, nullptr);
    deliveries.clear();
    // Invalidated before anything is posted, yet its paint must come last. The pending paint is
    // not part of the queue count below.
    platform::InvalidateWindow(b);
    platform::PostWindowMessage(a, platform::kMsgUser, 1, 10);
    platform::PostWindowMessage(b, platform::kMsgUser, 2, 20);
    platform::PostWindowMessage(a, platform::kMsgUser, 3, 30);
    EXPECT_EQ(native::QueuedMessages(), 3u);

    EXPECT_EQ(native::PumpMessages(2), 2);
    EXPECT_EQ(native::QueuedMessages(), 1u);
    EXPECT_EQ(native::PumpMessages(100), 2);  // the third, then b's paint once
    ASSERT_EQ(deliveries.size(), 4u);
    const std::vector<uintptr_t> order = {deliveries[0].wParam, deliveries[1].wParam,
                                          deliveries[2].wParam};
    EXPECT_EQ(order, (std::vector<uintptr_t>{1, 2, 3}));
    EXPECT_EQ(deliveries[1].window, b);
    EXPECT_EQ(deliveries[3].window, b);
    EXPECT_EQ(deliveries[3].message, platform::kMsgPaint);

    int code = -1;
    EXPECT_FALSE(native::QuitPosted(&code));
    // Quit is asked for ahead of message 4 and the invalidation. Message 4 still gets through, but
    // the paint of a is held back because the quit ends the loop first.
    platform::PostQuit(3);
    platform::PostWindowMessage(a, platform::kMsgUser, 4, 0);
    platform::InvalidateWindow(a);
    deliveries.clear();
    EXPECT_EQ(native::PumpMessages(100), 1);  // the posted one comes before the quit
    EXPECT_EQ(Messages(), std::vector<uint32_t>{platform::kMsgUser});
    ASSERT_TRUE(native::QuitPosted(&code));
    EXPECT_EQ(code, 3);

    platform::Message message{};
    // The paint held back above is still pending, and looking without removing leaves it so. The
    // unfiltered peek that follows must nevertheless return the quit.
    EXPECT_TRUE(platform::PeekWindowMessage(&message, a, false));  // a filtered look skips the quit
    EXPECT_EQ(message.message, platform::kMsgPaint);
    ASSERT_TRUE(platform::PeekWindowMessage(&message, nullptr, true));
    EXPECT_EQ(message.message, platform::kMsgQuit);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(message.window, nullptr);
    EXPECT_TRUE(native::QuitPosted(nullptr));  // remembered after it was taken
}

TEST_F(WindowsTest, FilteredPeekTakesOnlyThatWindowAndItsChildren) {
    platform::Window* a = Make(platform::kStylePopup, nullptr);
    platform::Window* child = Make(platform::kStyleChild, a);
    platform::Window* b = Make(platform::kStylePopup, nullptr);
    // The messages for b and for the thread are posted first, so the filtered peek has to pass
    // over older entries to reach 3 and 4.
    platform::PostWindowMessage(b, platform::kMsgUser, 1, 0);
    platform::PostWindowMessage(nullptr, platform::kMsgUser, 2, 0);
    platform::PostWindowMessage(child, platform::kMsgUser, 3, 0);
    platform::PostWindowMessage(a, platform::kMsgUser, 4, 0);

    platform::Message message{};
    std::vector<uintptr_t> taken;
    // Ends although two messages remain queued, since neither is for a or its child.
    while (platform::PeekWindowMessage(&message, a, true)) {
        taken.push_back(message.wParam);
    }
    EXPECT_EQ(taken, (std::vector<uintptr_t>{3, 4}));
    EXPECT_EQ(native::QueuedMessages(), 2u);
    ASSERT_TRUE(platform::PeekWindowMessage(&message, nullptr, false));
    EXPECT_EQ(message.wParam, 1u);  // without remove it stays
    EXPECT_EQ(native::QueuedMessages(), 2u);
}

// A message that posts itself again keeps the loop going until the limit.
TEST_F(WindowsTest, SelfPostingMessageRunsToTheLimit) {
    platform::Window* window = Make(platform::kStylePopup, nullptr);
    // Far above the limit of 25, so the limit stops the loop and not the counter. Each delivery
    // takes one message and posts one, which leaves exactly one queued.
    reposts = 1000;
    // Both parameters have all bits set, and lParam must still be -1 after passing through the
    // queue 25 times.
    platform::PostWindowMessage(window, kDrive, static_cast<uintptr_t>(-1), -1);
    deliveries.clear();
    EXPECT_EQ(native::PumpMessages(25), 25);
    EXPECT_EQ(native::QueuedMessages(), 1u);
    EXPECT_EQ(deliveries.back().lParam, -1);
}

}  // namespace
