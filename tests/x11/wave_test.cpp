// Wave output on SDL audio (the "disk" driver, so no sound card is needed): formats the
// device takes and refuses, buffers handed back in order with their notices on the message
// loop, reset, and no close while buffers are queued.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/x11/x11.h"

namespace {

// Plays buffers through the platform's wave calls and checks the notices that come back through a
// window. The window procedure appends open, done and close messages to one list shared by the
// tests, which SetUp empties. Tests build a format record, open a device, then prepare and write
// headers; pumping the message loop lets the notices arrive. A header can be unprepared, and the
// device closed, only once the buffers have left the queue.
std::vector<platform::Message>& Notices() {
    static std::vector<platform::Message> notices;
    return notices;
}

// Other messages are dropped and do not reach the default procedure, so the list's size counts
// wave notices alone.
intptr_t NoticeProc(platform::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == platform::kMsgWaveOpen || m == platform::kMsgWaveDone ||
        m == platform::kMsgWaveClose) {
        Notices().push_back({w, m, wp, lp});
    }
    return 0;
}

// The format record as a sound file stores it: tag, channels, rate, bytes per second, block
// align, bits.
std::vector<uint8_t> Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    // Bytes per sample frame: one 8-bit channel gives 1, and three 16-bit channels give 6.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::vector<uint8_t> bytes;
    // Writes the low byte first whatever the host's byte order: 11025 is 0x2B11 and becomes 11 2B
    // 00 00 in four bytes.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    // The fields add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the length the playing test passes.
    put(tag, 2), put(channels, 2), put(rate, 4), put(rate * align, 4), put(align, 2), put(bits, 2);
    return bytes;
}

// Works on its own copy. Cutting a 16-byte record to 14 removes the bits field.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

class WaveOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time from writing to one file.
        output = std::string("/tmp/orrelin-wave-") + std::to_string(getpid()) + ".raw";
        // Both variables must be set before SDL opens its audio, as it reads them then.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        platform::RegisterWindowClass(platform::ProgramModule(), "WaveNotices", NoticeProc);
        window = platform::CreateAppWindow(platform::ProgramModule(), "WaveNotices", "",
                                           platform::kStyleDisabled, 0, 0, 0, 0, 0, nullptr);
        ASSERT_NE(window, nullptr);
        Notices().clear();
    }
    void TearDown() override {
        x11::Disconnect();
        std::remove(output.c_str());
    }
    // Runs the message loop until `count` notices have arrived or two seconds pass.
    void PumpUntil(size_t count) {
        // The limit of 400 waits of 5 ms turns a missing notice into a failed size check instead
        // of a hang. The inner loop empties the queue, so more than count notices may arrive;
        // callers therefore check the exact number.
        for (int i = 0; i < 400 && Notices().size() < count; ++i) {
            platform::Message message{};
            while (platform::PeekWindowMessage(&message, nullptr, true)) {
                platform::DispatchWindowMessage(&message);
            }
            x11::WaitForEvents(5);
        }
    }
    std::string output;
    platform::Window* window = nullptr;
};

TEST_F(WaveOutput, RefusesWhatItCannotPlay) {
    const struct {
        std::vector<uint8_t> format;
        const char* what;
    } kCases[] = {
        {Format(3, 1, 44100, 32), "floating point"},       {Format(1, 1, 44100, 24), "24 bits"},
        {Format(1, 3, 22050, 16), "three channels"},       {Format(1, 1, 0, 8), "no rate"},
        {Cut(Format(1, 1, 11025, 8), 14), "a cut record"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(platform::OpenWaveOut(platform::kWaveMapper, c.format.data(),
                                        static_cast<uint32_t>(c.format.size()), window),
                  nullptr)
            << c.what;
    }
}

TEST_F(WaveOutput, BuffersComeBackInOrderWithNotices) {
    const std::vector<uint8_t> format = Format(1, 1, 11025, 8);
    platform::WaveOut* device =
        platform::OpenWaveOut(platform::kWaveMapper, format.data(), 16, window);
    ASSERT_NE(device, nullptr);
    std::vector<uint8_t> samples(2000, 0x90);
    // The headers point into samples, so both must stay alive until the buffers are handed back.
    // At 11025 bytes per second, 1000 bytes last about 91 ms.
    platform::WaveHeader first{samples.data(), 1000, 0, 1, 0, 0, nullptr, 0};
    platform::WaveHeader second{samples.data() + 1000, 1000, 0, 2, 0, 0, nullptr, 0};
    for (platform::WaveHeader* header : {&first, &second}) {
        ASSERT_TRUE(platform::PrepareWaveHeader(device, header));
        ASSERT_TRUE(platform::WriteWaveHeader(device, header));
    }
    EXPECT_FALSE(platform::CloseWaveOut(device)) << "closed with buffers queued";
    EXPECT_FALSE(platform::UnprepareWaveHeader(device, &first)) << "unprepared while queued";

    // Three notices are due: one for the open and one for each buffer.
    PumpUntil(3);
    ASSERT_EQ(Notices().size(), 3u);
    EXPECT_EQ(Notices()[0].message, platform::kMsgWaveOpen);
    EXPECT_EQ(Notices()[1].message, platform::kMsgWaveDone);
    // lParam carries the header's address, which shows which buffer came back and so proves the
    // order.
    EXPECT_EQ(Notices()[1].lParam, reinterpret_cast<intptr_t>(&first));
    EXPECT_EQ(Notices()[2].lParam, reinterpret_cast<intptr_t>(&second));
    EXPECT_TRUE(second.flags & platform::kWaveHeaderDone);
    EXPECT_FALSE(second.flags & platform::kWaveHeaderInQueue);

    // A reset hands back what is still queued at once.
    platform::WaveHeader third{samples.data(), 2000, 0, 3, 0, 0, nullptr, 0};
    ASSERT_TRUE(platform::PrepareWaveHeader(device, &third));
    // Pausing first keeps the third buffer from playing to its end, so its return must come from
    // the reset.
    ASSERT_TRUE(platform::PauseWaveOut(device));
    ASSERT_TRUE(platform::WriteWaveHeader(device, &third));
    ASSERT_TRUE(platform::ResetWaveOut(device));
    // The flag is already set when the reset returns, before the loop has delivered the notice.
    EXPECT_TRUE(third.flags & platform::kWaveHeaderDone);
    PumpUntil(4);
    ASSERT_EQ(Notices().size(), 4u);
    EXPECT_EQ(Notices()[3].lParam, reinterpret_cast<intptr_t>(&third));

    for (platform::WaveHeader* header : {&first, &second, &third}) {
        EXPECT_TRUE(platform::UnprepareWaveHeader(device, header));
    }
    // The same call was refused above while buffers were queued; now the queue is empty and the
    // headers are unprepared.
    EXPECT_TRUE(platform::CloseWaveOut(device));
    PumpUntil(5);
    ASSERT_EQ(Notices().size(), 5u);
    EXPECT_EQ(Notices()[4].message, platform::kMsgWaveClose);
}

}  // namespace
