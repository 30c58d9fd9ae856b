// The small layer the portable code runs on.
//
// Everything outside platform/win32/ and saver/win32/ sees the operating system only through
// this header. Three backends implement it: platform/win32/ calls the real system;
// platform/headless/ is a deterministic in-memory stand-in for tests, tools and benchmarks (its
// test controls are in platform/headless/headless.h); platform/x11/ runs the Linux program.
// The last two share one software display, windows and queue in platform/native/ and supply
// only what differs (platform/native/host.h).
//
// Handles are opaque pointers; null always means "none" or "failed". Numeric codes (icons,
// palette flags, window styles, messages) use the Windows values so the Win32 backend passes
// them straight through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace platform {

struct Module;       // an executable's resources and strings
struct MemoryBlock;  // moveable, zero-filled memory
struct DiskFile;     // an open disk file
struct DrawContext;  // a device context: the screen's, a window's, or a memory one
struct Section;      // an 8-bit device-independent section (pixels the program writes)
struct Palette;      // a logical 256-entry palette
struct Window;       // a window of the user interface
struct StoreKey;     // an open key of the per-user store

// ---- Report box and string resources ---------------------------------------------------

enum : uint32_t {
    kIconStop = 16,
    kIconQuestion = 32,
    kIconExclamation = 48,
    kIconInformation = 64,
};

// Shows a modal box with one OK button, owned by the active window; returns the box's result.
int ShowReport(const char* caption, const char* text, uint32_t icon);

enum : uint32_t {
    kBoxOk = 0,  // one OK button
};
// The application's own modal message box, owned by `owner` (null: no owner); flags are the
// system's button and icon bits. Returns the pressed button (1 for OK).
int ShowMessageBox(Window* owner, const char* text, const char* caption, uint32_t flags);

// Copies string resource `id` of `module` into buffer (at most capacity - 1 characters and a
// terminator). Returns the number of characters copied, 0 when there is no such string.
int LoadStringResource(Module* module, uint32_t id, char* buffer, int capacity);

// ---- Module resources -------------------------------------------------------------------

// The running program's own module.
Module* ProgramModule();

struct ResourceBytes {
    const uint8_t* data;
    uint32_t size;
};

// Resource types by name: "FLIC", "PALETTE", or "BITMAP" (the system's bitmap type: a DIB
// header, colour table and pixels, without a file header). The bytes stay valid while the
// module is loaded. False when the module has no such resource.
bool FindResourceById(Module* module, uint32_t id, const char* type, ResourceBytes* out);
bool FindResourceByName(Module* module, const char* name, const char* type, ResourceBytes* out);

// ---- Memory blocks ----------------------------------------------------------------------

// Moveable, zero-filled memory. Null when the memory cannot be had.
MemoryBlock* AllocateBlock(size_t bytes);
// The block's address while locked; null when it cannot be locked.
void* LockBlock(MemoryBlock* block);
void UnlockBlock(MemoryBlock* block);
void FreeBlock(MemoryBlock* block);

// ---- Disk files -------------------------------------------------------------------------

enum : uint32_t {
    kFileRead = 0,
    kFileWrite = 1,
    kFileReadWrite = 2,
    kFileCreate = 0x1000,  // create or truncate
};

// Opens a regular file; the path is UTF-8 text, of any length the system takes. Anything else
// (a folder, a FIFO, a device) is refused without waiting for it. Null when it cannot be opened.
DiskFile* OpenDiskFile(const char* path, uint32_t flags);
// Bytes read (0 at the end of the file), or -1 when reading fails.
int32_t ReadDiskFile(DiskFile* file, void* destination, int32_t count);
// Bytes written, or -1 when writing fails.
int32_t WriteDiskFile(DiskFile* file, const void* source, int32_t count);
// Mode 0 from the start, 1 from the current position, 2 from the end. New offset, or -1.
int32_t SeekDiskFile(DiskFile* file, int32_t offset, int mode);
int32_t DiskFileSize(DiskFile* file);
void CloseDiskFile(DiskFile* file);

// ---- Display ----------------------------------------------------------------------------

enum : uint8_t {
    kPaletteReserved = 1,    // the entry may be animated
    kPaletteNoCollapse = 4,  // the entry gets its own hardware slot
};

enum : int {
    kSystemPaletteStatic = 1,
    kSystemPaletteNoStatic = 2,
};

struct DisplayCaps {
    bool hasPalette;       // the display is palette-based (RC_PALETTE)
    int32_t numColors;     // NUMCOLORS: static colours on a palette display; may be -1
    int systemPaletteUse;  // kSystemPaletteStatic or kSystemPaletteNoStatic
    int bitsPerPixel;      // of the screen
};

DisplayCaps GetDisplayCaps();
void GetSystemPalette(PaletteEntry entries[256]);

DrawContext* GetScreenContext();
void ReleaseScreenContext(DrawContext* context);
DrawContext* GetWindowContext(Window* window);
void ReleaseWindowContext(Window* window, DrawContext* context);

// A memory context compatible with the screen; null when none can be had.
DrawContext* CreateMemoryContext();
void DeleteMemoryContext(DrawContext* context);

// A section from a header followed by its colour table (colours as red-green-blue values).
// *pixels receives the first stored row. Null when the section cannot be made.
Section* CreateSection(const BitmapInfoHeader* header, const ColorEntry* colors, uint8_t** pixels);
// Selects the section into a memory context; returns what the context held before (null
// for the context's initial state). Passing null selects the initial state back.
Section* SelectSection(DrawContext* context, Section* section);
void DeleteSection(Section* section);
// Hands colour-table entries to the section selected into the context.
void SetSectionColors(DrawContext* context, uint32_t first, uint32_t count,
                      const ColorEntry* colors);

// Copies a rectangle 1:1 from the section selected into `source` (BitBlt, copy).
bool CopyRect(DrawContext* destination, int dx, int dy, int width, int height, DrawContext* source,
              int sx, int sy);

// Draws a source rectangle of a plain DIB (header, colour table, pixels) into a destination
// rectangle, scaling by sampling when the sizes differ (StretchDIBits, copy). Source y counts
// from the bottom row, as the system does for DIBs.
bool DrawDib(DrawContext* destination, int dx, int dy, int dwidth, int dheight, int sx, int sy,
             int swidth, int sheight, const BitmapInfoHeader* header, const ColorEntry* colors,
             const void* pixels);

// Logical palettes. `count` entries (at most 256).
Palette* CreateLogicalPalette(const PaletteEntry* entries, int count);
// Returns the palette selected before (null for the context's default).
Palette* SelectPalette(DrawContext* context, Palette* palette, bool background);
// Number of entries mapped into the system palette.
uint32_t RealizePalette(DrawContext* context);
void AnimatePalette(Palette* palette, uint32_t first, uint32_t count, const PaletteEntry* entries);
void DeletePalette(Palette* palette);

// ---- Clocks -----------------------------------------------------------------------------

uint32_t MediaTime();  // milliseconds, multimedia clock
uint32_t TickCount();  // milliseconds since start; wraps after 49.7 days
void SleepFor(uint32_t milliseconds);
uint32_t CalendarSeconds();  // seconds since 1970 (seeds the sprite motion)

// ---- Windows and messages ---------------------------------------------------------------

// Messages, styles and codes keep their Windows numbers, and so do their parameters on every
// backend: a key message's wParam is the key's virtual-key code, a mouse message's wParam the
// key-state flags (MK_*) and its lParam the point (x low, y high word).
enum : uint32_t {
    kMsgCreate = 0x0001,
    kMsgDestroy = 0x0002,
    kMsgSize = 0x0005,
    kMsgActivate = 0x0006,
    kMsgPaint = 0x000F,
    kMsgClose = 0x0010,
    kMsgQuit = 0x0012,
    kMsgEraseBackground = 0x0014,
    kMsgActivateApp = 0x001C,
    kMsgDisplayChange = 0x007E,
    kMsgSetCursor = 0x0020,
    kMsgPaletteChanged = 0x0311,
    kMsgQueryNewPalette = 0x030F,
    kMsgTimer = 0x0113,
    kMsgKeyDown = 0x0100,
    kMsgKeyUp = 0x0101,
    kMsgSysKeyDown = 0x0104,
    kMsgMouseMove = 0x0200,
    kMsgLeftButtonDown = 0x0201,
    kMsgRightButtonDown = 0x0204,
    kMsgMiddleButtonDown = 0x0207,
    kMsgUser = 0x0400,
};

enum : uint32_t {
    kStylePopup = 0x80000000u,
    kStyleChild = 0x40000000u,
    kStyleVisible = 0x10000000u,
    kStyleClipChildren = 0x02000000u,
    kStyleDisabled = 0x08000000u,
    kExStyleTopmost = 0x00000008u,
};

struct Message {
    Window* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

using WindowProcedure = intptr_t (*)(Window* window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

bool RegisterWindowClass(Module* module, const char* className, WindowProcedure procedure);
// Sends kMsgCreate before returning; null when the window cannot be made.
Window* CreateAppWindow(Module* module, const char* className, const char* title, uint32_t style,
                        uint32_t exStyle, int x, int y, int width, int height, Window* parent);
void DestroyAppWindow(Window* window);
bool IsWindowAlive(Window* window);
intptr_t DefaultWindowProcedure(Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

// The window's class name, cut to capacity - 1 characters; 0 when it cannot be read.
int WindowClassName(Window* window, char* buffer, int capacity);
bool GetClientSize(Window* window, int* width, int* height);
// The desktop: the rectangle around every monitor, in screen coordinates, where the primary
// monitor's top-left is 0, 0 (so a monitor left of or above it gives a negative left or top).
Rect GetDesktopRect();
// The desktop's width and height.
void GetDesktopSize(int* width, int* height);
// The primary monitor: its size in pixels and its dots per inch (96 at 100 %), as the system
// gives them to a program that scales nothing itself.
struct MonitorInfo {
    int32_t width;
    int32_t height;
    int32_t dpi;
};
MonitorInfo GetPrimaryMonitor();
void InvalidateWindow(Window* window);

bool PostWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t SendWindowMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Takes (or, without remove, looks at) the next queued message for the window (null: any).
bool PeekWindowMessage(Message* out, Window* window, bool remove);
void DispatchWindowMessage(const Message* message);
void PostQuit(int exitCode);

// ---- Per-user store ---------------------------------------------------------------------

enum class StoreRoot { CurrentUser, ClassesRoot };

// Opens the key under root, creating it (with the given class text) when it does not exist.
StoreKey* OpenStoreKey(StoreRoot root, const char* path, const char* keyClass);
// The type of a 32-bit little-endian integer value, numbered as the system numbers it.
constexpr uint32_t kStoreInteger = 4;

// Copies the value's raw bytes, whatever its type. On entry *size is the buffer's capacity; on
// success it is the value's length and *type (when type is not null) its type. False when the
// value is missing or longer than capacity.
bool ReadStoreValue(StoreKey* key, const char* name, void* buffer, uint32_t* size, uint32_t* type);
bool WriteStoreInt(StoreKey* key, const char* name, int32_t value);
// The type of a text value, numbered as the system numbers it.
constexpr uint32_t kStoreText = 1;
// Copies a text value as UTF-8 with its terminator (on Linux the bytes as stored, as file
// names are). On entry *size is the buffer's capacity in bytes; on success it is the text's
// length without the terminator. False when the value is missing or is not text (*size is then
// 0), and when the text with its terminator does not fit (*size is then the capacity it needs):
// text is never cut short. A stored text holding a zero byte inside is no text.
bool ReadStoreText(StoreKey* key, const char* name, char* buffer, uint32_t* size);
// Stores UTF-8 text as a text value (the system's own text, so other programs read it as
// text). False when it cannot be stored.
bool WriteStoreText(StoreKey* key, const char* name, const char* text);
void CloseStoreKey(StoreKey* key);

// ---- Wave output ------------------------------------------------------------------------

struct WaveOut;  // an open wave-output device

// Device notices, posted to the window given at open: wParam the device, lParam the header.
enum : uint32_t {
    kMsgWaveOpen = 0x03BB,
    kMsgWaveClose = 0x03BC,
    kMsgWaveDone = 0x03BD,  // a written buffer has been played (or returned by a reset)
};

constexpr int32_t kWaveMapper = -1;  // the system's choice among the devices

// Supported-format bits: rate (1 11025, 2 22050, 4 44100), mono or stereo, 8 or 16 bits.
enum : uint32_t {
    kWaveFormat1M08 = 0x0001,
    kWaveFormat1S08 = 0x0002,
    kWaveFormat1M16 = 0x0004,
    kWaveFormat1S16 = 0x0008,
    kWaveFormat2M08 = 0x0010,
    kWaveFormat2S08 = 0x0020,
    kWaveFormat2M16 = 0x0040,
    kWaveFormat2S16 = 0x0080,
    kWaveFormat4M08 = 0x0100,
    kWaveFormat4S08 = 0x0200,
    kWaveFormat4M16 = 0x0400,
    kWaveFormat4S16 = 0x0800,
};

enum : uint32_t {
    kWaveCapsVolume = 0x0004,    // the device has a volume control
    kWaveCapsLRVolume = 0x0008,  // with separate left and right levels
};

struct WaveOutCaps {
    uint32_t formats;  // kWaveFormat* bits
    uint32_t support;  // kWaveCaps* bits
    uint16_t channels;
};

enum : uint32_t {
    kWaveHeaderDone = 0x01,  // set by the device when it hands the buffer back
    kWaveHeaderPrepared = 0x02,
    kWaveHeaderInQueue = 0x10,
};

// A buffer's header, laid out as the system's so the Win32 backend passes it straight on.
// The caller owns header and data; from Write until the device sets kWaveHeaderDone the
// device reads the data and the caller leaves both alone.
struct WaveHeader {
    uint8_t* data;
    uint32_t bufferLength;
    uint32_t bytesRecorded;
    uintptr_t user;
    uint32_t flags;
    uint32_t loops;
    WaveHeader* next;  // the device's own words
    uintptr_t reserved;
};

// Format blocks are the system's format record (tag, channels, rate, bytes per second, block
// align, bits, extra size, extra bytes) as stored in a sound file.
enum : uint16_t { kWaveFormatPcm = 1 };

uint32_t WaveOutDeviceCount();
// deviceId is a device number or kWaveMapper. False when the device does not answer.
bool GetWaveOutCaps(int32_t deviceId, WaveOutCaps* caps);
// Volume: left level in the low 16 bits, right in the high 16 bits (a device without separate
// levels uses the low word). deviceId is a device number.
bool GetWaveOutVolume(int32_t deviceId, uint32_t* volume);
bool SetWaveOutVolume(int32_t deviceId, uint32_t volume);
// Opens a device for the format block of formatBytes bytes (never read past); notices go to
// `notify` as posted messages on the opening thread. Null when the device refuses.
WaveOut* OpenWaveOut(int32_t deviceId, const void* format, uint32_t formatBytes, Window* notify);
bool PrepareWaveHeader(WaveOut* device, WaveHeader* header);
bool UnprepareWaveHeader(WaveOut* device, WaveHeader* header);
// Queues a prepared buffer behind those already written.
bool WriteWaveHeader(WaveOut* device, WaveHeader* header);
bool PauseWaveOut(WaveOut* device);
bool RestartWaveOut(WaveOut* device);
// Stops playback and hands every queued buffer back (each marked done, with its notice).
bool ResetWaveOut(WaveOut* device);
// Fails while buffers are still queued.
bool CloseWaveOut(WaveOut* device);

// ---- Video decompressors ------------------------------------------------------------------

struct Decompressor;  // an open video decompressor

// Four-character codes as four bytes in reading order, as a movie file stores them.
constexpr uint32_t kDecompressorVideo =
    'v' | 'i' << 8 | 'd' << 16 | static_cast<uint32_t>('c') << 24;

// Results keep the system's numbers: 0 is success, a positive result a success that says
// more, a negative one a refusal (the formats are not the decompressor's, or the frame's data
// could not be decoded).
enum : int32_t {
    kDecompressOk = 0,
    kDecompressDontDraw = 1,    // the codec holds this frame's picture back: nothing new yet
    kDecompressNewPalette = 2,  // the picture has colours of its own: GetDecompressPalette
    kDecompressUnsupported = -1,
    kDecompressBadFormat = -2,
    kDecompressBadSize = -7,  // the frame's data ended inside a command
    kDecompressBadHandle = -8,
};
// DecompressFrame's flag for a frame without data: a codec that holds pictures back (frames
// coded out of their order) hands out the next one, else kDecompressDontDraw.
constexpr uint32_t kDecompressNullFrame = 0x10000000;

// Formats are a bitmap information header followed by its colour table; `inputBytes` is how
// much of the input format there is (never read past). Output formats are 8-bit headers whose
// colour table, where one is filled, has room for 256 entries.
//
// Opens the decompressor of `type` for the handler code in fast-decompression mode; null when
// none handles it.
Decompressor* OpenDecompressor(uint32_t type, uint32_t handler);
// Prepares decompression from input into output; kDecompressOk when the decompressor takes it.
// A decompressor may map the frames' colours onto output's colour table as it stands here.
int32_t BeginDecompress(Decompressor* decompressor, const BitmapInfoHeader* input,
                        uint32_t inputBytes, const BitmapInfoHeader* output);
// Fills the 256 colours that follow output's header with the colours of the decoded frames
// (of the latest picture, after a kDecompressNewPalette).
int32_t GetDecompressPalette(Decompressor* decompressor, const BitmapInfoHeader* input,
                             uint32_t inputBytes, BitmapInfoHeader* output);
// Decodes one frame of dataBytes into pixels laid out as output says (rows of 4-aligned
// stride, bottom-up when output's height is positive). Pixels the frame does not set keep
// their values, so delta frames build on the frame before; a frame that is refused leaves
// them as they were. flags: 0 or kDecompressNullFrame. A codec whose frames come out of their
// order hands out each picture a frame or more late (kDecompressDontDraw until then).
int32_t DecompressFrame(Decompressor* decompressor, uint32_t flags, const BitmapInfoHeader* input,
                        uint32_t inputBytes, const void* data, uint32_t dataBytes,
                        const BitmapInfoHeader* output, void* pixels);
void EndDecompress(Decompressor* decompressor);
void CloseDecompressor(Decompressor* decompressor);

}  // namespace platform
