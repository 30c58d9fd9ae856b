// Wave output through the system's devices (under Wine). Without a sound device only the
// refusals can be checked; with one, a short buffer plays and comes back with its notice.
#include "platform/win32/handles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/byte_writers.h"

namespace {

// The system's PCM format record, 8-bit mono at 11025 Hz, as a sound file stores it, cut or
// padded to `bytes`.
std::vector<uint8_t> PcmFormat(uint16_t extraSize, size_t bytes) {
    std::vector<uint8_t> block = testbytes::Writer{}
                                     .U16(1)      // tag: PCM
                                     .U16(1)      // channels
                                     .U32(11025)  // samples a second
                                     .U32(11025)  // bytes a second
                                     .U16(1)      // block align
                                     .U16(8)      // bits a sample
                                     .U16(extraSize)
                                     .bytes;
    block.resize(bytes, 0);
    return block;
}

TEST(WaveOutTest, RefusesWhatNoDeviceCouldTake) {
    const std::vector<uint8_t> format = PcmFormat(0, 18);
    // Shorter than the PCM record: nothing to open with, and nothing read past the block.
    EXPECT_EQ(platform::OpenWaveOut(platform::kWaveMapper, format.data(), 14, nullptr), nullptr);
    EXPECT_EQ(platform::OpenWaveOut(platform::kWaveMapper, nullptr, 18, nullptr), nullptr);
    // A device number past the last device.
    const int32_t missing = static_cast<int32_t>(platform::WaveOutDeviceCount()) + 5;
    EXPECT_EQ(platform::OpenWaveOut(missing, format.data(), 18, nullptr), nullptr);
    platform::WaveOutCaps caps{};
    EXPECT_FALSE(platform::GetWaveOutCaps(missing, &caps));
    uint32_t volume = 0;
    EXPECT_FALSE(platform::GetWaveOutVolume(-3, &volume));

    platform::WaveHeader header{};
    EXPECT_FALSE(platform::PrepareWaveHeader(nullptr, &header));
    EXPECT_FALSE(platform::WriteWaveHeader(nullptr, &header));
    EXPECT_FALSE(platform::ResetWaveOut(nullptr));
    EXPECT_FALSE(platform::CloseWaveOut(nullptr));
}

intptr_t QuietProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

TEST(WaveOutTest, ABufferPlaysAndComesBackWithItsNotice) {
    if (platform::WaveOutDeviceCount() == 0) {
        GTEST_SKIP() << "no wave-output device on this machine";
    }
    platform::Module* module = platform::ProgramModule();
    ASSERT_TRUE(platform::RegisterWindowClass(module, "OrrelinWaveTest", QuietProcedure));
    platform::Window* window =
        platform::CreateAppWindow(module, "OrrelinWaveTest", "", 0, 0, 0, 0, 1, 1, nullptr);
    ASSERT_NE(window, nullptr);

    // A format block whose size field claims more extra bytes than it has.
    const std::vector<uint8_t> format = PcmFormat(200, 18);
    platform::WaveOut* device =
        platform::OpenWaveOut(platform::kWaveMapper, format.data(), 18, window);
    ASSERT_NE(device, nullptr);

    std::vector<uint8_t> samples(1103, 128);  // a tenth of a second of silence
    platform::WaveHeader header{};
    header.data = samples.data();
    header.bufferLength = static_cast<uint32_t>(samples.size());
    ASSERT_TRUE(platform::PrepareWaveHeader(device, &header));
    EXPECT_TRUE(header.flags & platform::kWaveHeaderPrepared);
    ASSERT_TRUE(platform::WriteWaveHeader(device, &header));

    bool opened = false;
    bool done = false;
    const uint32_t start = platform::TickCount();
    while (!done && platform::TickCount() - start < 5000) {
        platform::Message message;
        while (platform::PeekWindowMessage(&message, window, true)) {
            opened = opened || message.message == platform::kMsgWaveOpen;
            if (message.message == platform::kMsgWaveDone) {
                EXPECT_EQ(reinterpret_cast<platform::WaveHeader*>(message.lParam), &header);
                done = true;
            }
        }
        platform::SleepFor(10);
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(done);
    EXPECT_TRUE(header.flags & platform::kWaveHeaderDone);

    EXPECT_TRUE(platform::ResetWaveOut(device));
    EXPECT_TRUE(platform::UnprepareWaveHeader(device, &header));
    EXPECT_TRUE(platform::CloseWaveOut(device));
    platform::DestroyAppWindow(window);
}

}  // namespace
