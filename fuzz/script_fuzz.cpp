// The sprite-script compiler over arbitrary text, from a disk file into a plain sprite and from
// a memory block into an image sprite; then both run on a stage for a bounded number of ticks,
// with hits, restarts and catch-up as the input chooses. Every program must stay inside its
// array with resolved jumps, every step must return, and an image sprite's frame must stay
// in range.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/target_checks.h"
#include "images/image.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "stage/director.h"
#include "stage/script.h"
#include "stage/sprite.h"
#include "stage/sprite_image.h"

namespace {

using fuzz::Check;

// A few frames that draw nothing: the sprite's frame range and delays are what matter here.
class TinyImage : public mImage {
  public:
    bool Open() override {
        imageInfo = ImageInfo{kFrames, MakeTypeTag('T', 'I', 'N', 'Y'), 4, 4};
        frameInfo.delay = 20;
        frameInfo.width = 4;
        frameInfo.height = 4;
        frameInfo.changedRect = Rect{0, 0, 4, 4};
        return true;
    }
    int WriteHeader() override { return 0; }
    int WriteFrame(int32_t, int32_t, int32_t) override { return 0; }
    int SeekFrame(int32_t f, int32_t) override {
        Check(f >= 0 && f < kFrames);
        frameInfo.currentFrame = f;
        return f;
    }
    int Draw(int32_t, int32_t, const Rect*) override { return frameInfo.currentFrame; }
    void MatchPalette() override {}

    static constexpr int32_t kFrames = 6;
};

intptr_t StageProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

void CheckProgram(const mSprite& sprite) {
    if (sprite.script == nullptr) {
        return;
    }
    const mScript& script = *sprite.script;
    Check(script.instructionCount > 0 && script.instructionCount <= mScript::kCapacity);
    for (int32_t i = 0; i < script.instructionCount; ++i) {
        Check(script.instructions[i].opcode < kOpEnd);
        Check(script.instructions[i].jumpTo < script.instructionCount);
    }
}

// A WAVEFILE line names a file to open; without path separators it can only name the two
// sounds in the harness's own directory (or nothing), never a device or another file.
std::string Confined(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (upper.find("WAVEFILE") != std::string::npos) {
        for (char& c : text) {
            if (c == '/' || c == '\\') {
                c = '_';
            }
        }
    }
    return text;
}

void WriteSound(const char* name, const std::string& bytes) {
    FILE* out = std::fopen(name, "wb");
    if (out == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

bool Runaway(const mSprite& sprite) {
    return sprite.script != nullptr && sprite.script->runawayReported;
}

void Run(mSprite& plain, mSpriteImage& pictured, mDirector& director, fuzz::Mixer& mix) {
    for (int tick = 0; tick < 48; ++tick) {
        const uint32_t r = mix.Next();
        headless::AdvanceClock(r % 48);
        switch (r >> 8 & 7) {
            case 0: {
                mSprite other;
                other.hitId = r >> 12;
                plain.OnHit(&other);
                pictured.OnHit(&other);
                break;
            }
            case 1:
                plain.Start(static_cast<int32_t>(r >> 12 & 511) - 128);
                pictured.Start(static_cast<int32_t>(r >> 16 & 255));
                break;
            case 2:
                plain.Resume();
                pictured.Resume();
                break;
            case 3:
                pictured.SetCatchUp((r >> 12 & 1) != 0);
                plain.SetCatchUp((r >> 13 & 1) != 0);
                break;
            default:
                break;
        }
        // A plain sprite whose DELAY left it a period of 0 is no longer ticked by the stage.
        plain.OnTick(r >> 20 & 31);
        // Drawing is the sprites' own business; it is done now and then, not every tick.
        if (tick % 8 == 7) {
            director.Update();
        } else {
            director.Tick();
            director.CheckHits();
        }
        headless::PumpMessages(256);  // the sounds' completion notices
        Check(pictured.frame >= 0 && pictured.frame < TinyImage::kFrames);
        // A step cut at its bound is tested; many more such steps, each perhaps starting a
        // sound a thousand times, would only slow the search.
        if (Runaway(plain) || Runaway(pictured)) {
            break;
        }
    }
}

// A private directory holding the only sounds a script can name; scripts are compiled there
// and everything else (corpus, artifacts) stays relative to where the fuzzer was started.
char gSoundDirectory[] = "/tmp/orrelin-script-XXXXXX";
std::string gStartDirectory;

bool EnterSoundDirectory() {
    return chdir(gSoundDirectory) == 0;
}

void LeaveSoundDirectory() {
    if (chdir(gStartDirectory.c_str()) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char start[4096];
    if (getcwd(start, sizeof start) == nullptr || mkdtemp(gSoundDirectory) == nullptr) {
        std::abort();
    }
    gStartDirectory = start;
    const std::string wave =
        std::string(
            "RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x11\x2b\0\0\x11\x2b\0\0\x01\0"
            "\x08\0data\x08\0\0\0",
            44) +
        std::string("\x80\x90\xa0\x90\x80\x70\x60\x70", 8);
    if (!EnterSoundDirectory()) {
        std::abort();
    }
    WriteSound("a.wav", wave);
    WriteSound("b", std::string("\x80\x81\x82\x83", 4));
    LeaveSoundDirectory();
    std::atexit([] {
        for (const char* name : {"/a.wav", "/b", ""}) {
            std::remove((std::string(gSoundDirectory) + name).c_str());
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every run from a fresh backend: it keeps each window ever made (and a playing sound
    // makes one each time), so state carried over would slow later runs and look like leaks.
    headless::Reset();
    const std::string text = Confined(data, size);
    fuzz::Mixer mix(data, size);

    platform::Module* module = platform::ProgramModule();
    platform::RegisterWindowClass(module, "OrrelinScriptFuzz", StageProcedure);
    platform::Window* window = platform::CreateAppWindow(
        module, "OrrelinScriptFuzz", "stage", platform::kStylePopup | platform::kStyleVisible, 0, 0,
        0, 32, 24, nullptr);
    mDirector director(window, 64);
    {
        mSprite plain;
        plain.period = 10;
        mFile file;
        if (!EnterSoundDirectory()) {
            std::abort();
        }
        const char* path = fuzz::WriteInputFile(
            "script", reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (file.OpenFile(path)) {
            plain.Load(&file);
            file.Close();
        }
        CheckProgram(plain);

        mSpriteImage pictured;
        pictured.SetImage(new TinyImage());
        auto block = fuzz::CopyOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (file.OpenMemory(block.get(), static_cast<int32_t>(text.size()))) {
            pictured.Load(&file);
            file.Close();
        }
        LeaveSoundDirectory();
        CheckProgram(pictured);

        director.AddRenderer(&plain);
        director.AddRenderer(&pictured);
        Run(plain, pictured, director, mix);
        director.RemoveRenderer(&pictured);
        director.RemoveRenderer(&plain);
    }
    platform::DestroyAppWindow(window);
    return 0;
}
