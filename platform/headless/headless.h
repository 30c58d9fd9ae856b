// Test controls of the headless backend: what it records, and the switches that make it
// fail or behave like a particular machine. Only tests, tools and benchmarks include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/native/decompressor.h"
#include "platform/native/display.h"
#include "platform/native/windows.h"
#include "platform/platform.h"

// The backend is a host of the native software display (platform/native/host.h); the display's
// and the windows' own controls are the display's, named here as the backend's.
namespace headless {

// Puts the whole backend back into its initial state: no reports, no strings or resources
// beyond the built-in assets, no failure injection, clocks at 0, an empty store, no windows,
// a true-colour display of 1920 x 1080.
void Reset();

// ---- Report boxes -----------------------------------------------------------------------

struct ReportRecord {
    std::string caption;
    std::string text;
    uint32_t icon;
};
const std::vector<ReportRecord>& Reports();
void ClearReports();
void SetReportAnswer(int result);  // what ShowReport returns (default 1, IDOK)

// ---- Module strings and resources ----------------------------------------------------------

// A second module besides ProgramModule(), for tests that need one without the assets.
platform::Module* TestModule();
void SetString(platform::Module* module, uint32_t id, const std::string& text);
void AddResource(platform::Module* module, uint32_t id, const char* type,
                 std::vector<uint8_t> bytes);
void AddNamedResource(platform::Module* module, const char* name, const char* type,
                      std::vector<uint8_t> bytes);

// ---- Memory -----------------------------------------------------------------------------

// Makes the n-th allocation from now fail (1: the next one); 0 turns injection off.
void FailAllocation(int n);
// Makes every allocation from the n-th on fail, until FailAllocation(0).
void FailAllocationsFrom(int n);
void FailNextLock();
int64_t LiveBlocks();       // allocated and not yet freed
int64_t AllocationCount();  // allocations attempted since Reset

// ---- Disk files -------------------------------------------------------------------------

// The n-th disk read from now returns -1 (1: the next one); 0 turns injection off.
void FailDiskRead(int n);
void FailDiskSeek(int n);

// ---- Display ----------------------------------------------------------------------------

enum class DisplayKind {
    TrueColor,         // 32-bit, no palette
    Palette8Static20,  // 8-bit palette device with 20 static colours
};
// The display kind and the desktop size (clamped to 1 ... 16384); blackens every window.
// The palette display keeps the usual 20 system colours at slots 0-9 and 246-255; realizing
// a palette in the foreground hands it every other slot, reserved and no-collapse entries
// taking free slots in order, so a palette laid out around the static colours maps 1:1.
// Copies to a window go through the palette selected into the context: a colour table equal
// to it goes index for index, any other colour to the palette's nearest entry. Each
// GetWindowContext hands out a fresh context holding the default palette (the static
// colours), as a window's common context does, so a palette must be selected every time.
// Sections and drawn DIBs are uncompressed 1, 4 or 8-bit; stretching samples pixel centres.
void SetDisplay(DisplayKind kind, int width, int height);
// The monitors in screen coordinates, the first the primary (whose top-left should be 0, 0);
// coordinates are clamped to -16384 ... 16384 and no side is empty. None gives one monitor of
// 1920 x 1080. The desktop (GetDesktopRect) is the rectangle around them all. SetDisplay and
// Reset give one monitor of the display's size at 0, 0. Blackens every window.
void SetMonitors(const std::vector<Rect>& monitors);
const std::vector<Rect>& Monitors();
// What GetDisplayCaps reports as numColors from now on (some systems answer -1 on a palette
// display); Reset returns to the display's own answer. The hardware palette starts afresh, as
// after SetDisplay.
void SetNumColorsAnswer(int32_t numColors);
// The primary monitor's dots per inch from now on (held to 1 ... 9600); Reset gives 96. Like
// SetNumColorsAnswer, it sets the hardware palette up afresh.
void SetDpi(int32_t dpi);
void FailNextMemoryContext();
void FailNextSection();

// The hardware palette: on the palette display what is realized, else the static colours.
void SystemPalette(PaletteEntry out[256]);

// Display objects made and not yet released or deleted, to catch leaks. A section still
// selected into a context cannot be deleted and stays counted.
using native::DisplayObjects;
using native::LiveDisplayObjects;

// ---- Windows ----------------------------------------------------------------------------

// A window's framebuffer: what has been presented to it, as 0x00RRGGBB per pixel, row by
// row from the top; its size is the client size, and it starts black. On the palette display
// it shows through the current hardware palette, so palette animation is seen at once.
// Empty for an unknown or destroyed window.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Framebuffer WindowPixels(platform::Window* window);
// Gives the window a new client size (its framebuffer black again) and sends it kMsgSize with
// the size in lParam, as a window manager's or a parent's resize does.
void ResizeWindow(platform::Window* window, int width, int height);
// What monitor `index` shows: the framebuffers of the visible top-level windows at their
// places (x, y of their creation, in screen coordinates), later windows over earlier ones, and
// kDesktopColor where none is. Empty for an unknown monitor.
constexpr uint32_t kDesktopColor = 0x003A6EA5;
Framebuffer MonitorPixels(size_t index);
// The message loop (PumpMessages), the posted messages waiting (QueuedMessages), whether
// PostQuit was called since Reset (QuitPosted) and the windows alive (LiveWindows), as
// platform/native/windows.h says.
using native::LiveWindows;
using native::PumpMessages;
using native::QueuedMessages;
using native::QuitPosted;

// ---- Clocks -----------------------------------------------------------------------------

// Both clocks advance together; SleepFor advances them too.
void AdvanceClock(uint32_t milliseconds);
void SetClock(uint32_t milliseconds);
void SetCalendarSeconds(uint32_t seconds);

// ---- Per-user store ---------------------------------------------------------------------

// Key paths (Software\Tessaline\Orrelin) and value names match without regard to case;
// an empty name is the key's default value. SetStoreValue creates missing keys.
enum class ValueType : uint32_t { Binary = 3, Dword = 4, String = 1 };
void SetStoreValue(platform::StoreRoot root, const std::string& path, const std::string& name,
                   ValueType type, const std::vector<uint8_t>& bytes);
bool StoreValue(platform::StoreRoot root, const std::string& path, const std::string& name,
                std::vector<uint8_t>* bytes);
bool StoreKeyExists(platform::StoreRoot root, const std::string& path);
// The class text the key was created with; false when there is no such key.
bool StoreKeyClass(platform::StoreRoot root, const std::string& path, std::string* keyClass);
// While on, OpenStoreKey fails.
void FailStoreOpen(bool fail);
// Keys opened and not yet closed.
int OpenStoreKeys();

// ---- Wave output ------------------------------------------------------------------------

// The machine's wave-output devices; all of them answer with these capabilities. Reset gives
// one device with every format, separate left and right volume, both levels at full.
struct WaveDeviceSetup {
    uint32_t deviceCount = 1;
    uint32_t formats = 0x0FFF;  // platform::kWaveFormat* bits
    uint32_t support = platform::kWaveCapsVolume | platform::kWaveCapsLRVolume;
    bool mapperAnswers = true;  // false: a capability query of kWaveMapper fails
    bool capsAnswer = true;     // false: every capability query fails
    uint32_t volume = 0xFFFFFFFFu;
};
void SetWaveDevices(const WaveDeviceSetup& setup);

// The device plays 8 or 16-bit PCM of 1 or 2 channels in real time by the virtual clock:
// AdvanceClock and SleepFor play queued buffers back to back (not while paused), and each
// buffer played to its end is marked done and its notice posted. Other formats (the
// extensible record too, as on Linux) are refused.
// The bytes of every buffer played to its end, in order, since Reset or ClearPlayedWave.
const std::vector<uint8_t>& PlayedWave();
void ClearPlayedWave();
// The format block of the latest successful open; empty before any.
const std::vector<uint8_t>& OpenedWaveFormat();
// The volume of device 0 as last set.
uint32_t WaveVolume();
// While on, opening a device, preparing a header or pausing fails.
void FailWaveOpen(bool fail);
void FailWavePrepare(bool fail);
void FailWavePause(bool fail);

struct WaveActivity {
    int opened = 0;    // devices open now
    int queued = 0;    // buffers written and not yet handed back
    int prepared = 0;  // headers prepared and not yet unprepared
    int writes = 0;    // since Reset
    int resets = 0;
    bool paused = false;  // some open device is paused
};
WaveActivity WaveState();

// ---- Video decompressors ------------------------------------------------------------------

// The native decompressors (platform/native/decompressor.h); the headless build links the
// codec library (CodecLibraryPresent tells).
using native::CodecLibraryPresent;
using native::DecompressorActivity;
using native::DecompressorState;

}  // namespace headless
