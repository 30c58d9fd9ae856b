// The Win32 backend against the real system (under Wine): the store in the registry, module
// resources, files and memory, and the GDI paths on the display the suite was started on
// (true colour, or an 8-bit palette display when ORRELIN_XVFB asks for depth 8).
#include <gtest/gtest.h>

#include "platform/win32/handles.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::StoreRoot;

// ---- Store ------------------------------------------------------------------------------

const char kTestKey[] = "Software\\Tessaline\\OrrelinBackendTest";
// Lives under the classes root rather than the current user, so it needs a deletion of its own in
// the fixture.
const char kTestClassesKey[] = "OrrelinBackendTest.Document";

// Gives each store test an empty pair of keys. They are deleted beforehand as well as afterwards,
// because a run that was broken off leaves its values behind. The results are ignored, since a key
// that does not exist is the normal case.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kTestClassesKey);
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kTestClassesKey);
    }
};

// The key is closed and opened again between writing and reading, so the values must come from the
// store and not from the open handle. A negative number is kept in two's complement: -5 is
// 0xFFFFFFFB, stored as FB FF FF FF.
TEST_F(StoreTest, IntegersSurviveReopeningAsLittleEndianDwords) {
    platform::StoreKey* key = platform::OpenStoreKey(StoreRoot::CurrentUser, kTestKey, "Orrelin");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(platform::WriteStoreInt(key, "speed", 7));
    EXPECT_TRUE(platform::WriteStoreInt(key, "hue", -5));
    platform::CloseStoreKey(key);

    key = platform::OpenStoreKey(StoreRoot::CurrentUser, kTestKey, "Orrelin");
    ASSERT_NE(key, nullptr);
    struct Case {
        const char* name;
        uint8_t bytes[4];
    };
    const Case cases[] = {{"speed", {7, 0, 0, 0}}, {"hue", {0xFB, 0xFF, 0xFF, 0xFF}}};
    for (const Case& c : cases) {
        uint8_t buffer[8] = {};
        // Twice the length of an integer, so that the 4 expected below must have been set by the
        // read.
        uint32_t size = sizeof buffer;
        uint32_t type = 0;
        ASSERT_TRUE(platform::ReadStoreValue(key, c.name, buffer, &size, &type)) << c.name;
        EXPECT_EQ(type, platform::kStoreInteger) << c.name;
        EXPECT_EQ(size, 4u) << c.name;
        EXPECT_EQ(std::memcmp(buffer, c.bytes, 4), 0) << c.name;
    }
    platform::CloseStoreKey(key);

    // Stored with the system's integer type, so other programs read them as numbers.
    DWORD type = 0;
    DWORD value = 0;
    DWORD length = sizeof value;
    // Asks the registry directly, with no filter on the type, so the check does not depend on the
    // backend's own reading code.
    ASSERT_EQ(
        RegGetValueA(HKEY_CURRENT_USER, kTestKey, "speed", RRF_RT_ANY, &type, &value, &length),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 7u);
}

// Text is the registry's own (REG_SZ, in UTF-16), so any character survives the code page:
// what the store writes other programs read as that text, and what they write the store reads
// as UTF-8, whole, with or without its terminator. Other types count as missing.
TEST_F(StoreTest, TextIsTheRegistrysOwnWhateverItHolds) {
    platform::StoreKey* key = platform::OpenStoreKey(StoreRoot::CurrentUser, kTestKey, "Orrelin");
    ASSERT_NE(key, nullptr);
    // The same open key as the system knows it, which lets the test look at what the backend wrote
    // and plant values the backend would not write itself.
    HKEY system = platform::win32::ToKey(key);
    // The two literals spell one path. The umlaut takes two bytes in UTF-8 and the other character
    // three, against one UTF-16 unit each, so the UTF-8 form is 324 bytes and the wide one 321
    // units. The long tail makes a fixed buffer of path length too small.
    const std::string utf8 = "C:\\Bilder\\K\xC3\xA4tzchen \xE7\x8C\xAB\\" + std::string(300, 'x');
    const std::wstring wide = L"C:\\Bilder\\K\u00e4tzchen \u732b\\" + std::wstring(300, L'x');
    ASSERT_TRUE(platform::WriteStoreText(key, "sprite 1 file", utf8.c_str()));
    DWORD type = 0;
    // Filled with a visible character, so the comparison with the wide text holds only if a
    // terminator was stored too.
    std::vector<wchar_t> stored(1024, L'#');
    DWORD length = static_cast<DWORD>(stored.size() * sizeof(wchar_t));
    ASSERT_EQ(RegQueryValueExW(system, L"sprite 1 file", nullptr, &type,
                               reinterpret_cast<BYTE*>(stored.data()), &length),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Registry lengths are in bytes and count the terminator: (321 + 1) * 2 = 644.
    EXPECT_EQ(length, (wide.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(stored.data()), wide);

    struct Case {
        const char* what;
        DWORD type;
        std::wstring data;
        bool terminated;
        const char* expected;  // null: counts as missing
    };
    // The text with a zero inside is built with an explicit length, 5 + 1 + 5 = 11, because the
    // literal alone would end at the zero. A lone surrogate has no UTF-8 form, so that value
    // counts as missing instead of being altered. Expandable text and bytes are refused for their
    // type, although their contents would convert.
    const Case cases[] = {
        {"another program's text", REG_SZ, wide, true, utf8.c_str()},
        {"without its terminator", REG_SZ, L"b.gif", false, "b.gif"},
        {"empty", REG_SZ, L"", true, ""},
        {"a zero inside", REG_SZ, std::wstring(L"a.gif\0b.gif", 11), true, nullptr},
        {"an unpaired surrogate", REG_SZ, L"a\xD800.gif", true, nullptr},
        {"expandable text", REG_EXPAND_SZ, L"%TEMP%\\a.gif", true, nullptr},
        {"bytes", REG_BINARY, L"a.gif", true, nullptr},
    };
    for (const Case& c : cases) {
        // Leaving the terminator out of the byte count is what stores a text without one: "b.gif"
        // takes 10 bytes instead of 12.
        const DWORD bytes =
            static_cast<DWORD>((c.data.size() + (c.terminated ? 1 : 0)) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(system, L"sprite 2 file", 0, c.type,
                                 reinterpret_cast<const BYTE*>(c.data.c_str()), bytes),
                  ERROR_SUCCESS)
            << c.what;
        std::vector<char> buffer(2048, '#');
        uint32_t size = static_cast<uint32_t>(buffer.size());
        const bool read = platform::ReadStoreText(key, "sprite 2 file", buffer.data(), &size);
        EXPECT_EQ(read, c.expected != nullptr) << c.what;
        if (read && c.expected != nullptr) {
            // On success the size leaves out the terminator, though one is written behind the
            // text. ReadStoreValue differs: it reports the raw length with the terminator.
            EXPECT_EQ(std::string(buffer.data(), size), c.expected) << c.what;
            EXPECT_EQ(buffer[size], '\0') << c.what;
        } else {
            EXPECT_EQ(size, 0u) << c.what;
        }
    }
    // Text that does not fit says the room it needs instead of coming cut.
    char small[8] = "#######";
    uint32_t size = sizeof small;
    // A nonzero size after a failure tells a short buffer from a missing value, which sets the
    // size to 0. Here it is 324 + 1 = 325, and the caller's buffer is left alone.
    EXPECT_FALSE(platform::ReadStoreText(key, "sprite 1 file", small, &size));
    EXPECT_EQ(size, utf8.size() + 1);
    EXPECT_STREQ(small, "#######");
    // A text that is not UTF-8 is not stored.
    EXPECT_FALSE(platform::WriteStoreText(key, "sprite 2 file", "K\xE4tzchen"));
    platform::CloseStoreKey(key);
}

// The size goes in as the buffer's capacity and comes out as the length read. A value that is too
// long fails like a missing one and leaves the capacity in place, so unlike ReadStoreText this
// call does not say how much room is needed.
TEST_F(StoreTest, RawReadsOfMissingShortAndOversizedValues) {
    platform::StoreKey* key = platform::OpenStoreKey(StoreRoot::CurrentUser, kTestKey, "Orrelin");
    ASSERT_NE(key, nullptr);
    // A text value where a number is expected: its raw bytes, terminator included, and its
    // type, which tells it is no number.
    ASSERT_EQ(RegSetValueExA(platform::win32::ToKey(key), "speed", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>("ab"), 3),
              ERROR_SUCCESS);

    struct Case {
        const char* name;
        uint32_t capacity;
        bool found;
        uint32_t size;  // afterwards: the length when found, the capacity untouched otherwise
    };
    const Case cases[] = {
        {"speed", 8, true, 3},
        {"speed", 3, true, 3},
        {"speed", 2, false, 2},  // longer than the buffer
        {"missing", 8, false, 8},
    };
    for (const Case& c : cases) {
        char buffer[8];
        // The fill pattern makes a stray write visible: with a capacity of 2, bytes 2 to 7 must
        // still hold it.
        std::memset(buffer, 0x55, sizeof buffer);
        uint32_t size = c.capacity;
        uint32_t type = 0;
        EXPECT_EQ(platform::ReadStoreValue(key, c.name, buffer, &size, &type), c.found)
            << c.name << " in " << c.capacity;
        EXPECT_EQ(size, c.size) << c.name << " in " << c.capacity;
        if (c.found) {
            EXPECT_EQ(std::memcmp(buffer, "ab", 3), 0);
            EXPECT_EQ(type, static_cast<uint32_t>(REG_SZ));
        }
        // Nothing is written past the caller's capacity.
        for (uint32_t i = c.capacity; i < sizeof buffer; ++i) {
            EXPECT_EQ(buffer[i], 0x55) << c.name << " byte " << i;
        }
    }
    uint32_t size = 4;
    // Without a buffer the read fails even though the capacity of 4 would hold the three bytes.
    EXPECT_FALSE(platform::ReadStoreValue(key, "speed", nullptr, &size, nullptr));
    platform::CloseStoreKey(key);
}

// A null name selects a key's default value, and a null type is accepted by a caller who does not
// need it.
TEST_F(StoreTest, ClassesRootDefaultValueReadsAsText) {
    // The browser's command is the default value of a key under the classes root.
    const std::string path = std::string(kTestClassesKey) + "\\shell\\open\\command";
    const char command[] = "\"C:\\browser.exe\" -url \"%1\"";
    // RegSetValueA creates the nested key if it is not there. The length given leaves out the
    // terminator, yet the read below must report it as included.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, path.c_str(), REG_SZ, command, sizeof command - 1),
              ERROR_SUCCESS);
    platform::StoreKey* key = platform::OpenStoreKey(StoreRoot::ClassesRoot, path.c_str(), "");
    ASSERT_NE(key, nullptr);
    char buffer[64] = {};
    uint32_t size = sizeof buffer;
    ASSERT_TRUE(platform::ReadStoreValue(key, nullptr, buffer, &size, nullptr));
    EXPECT_EQ(size, sizeof command);
    EXPECT_STREQ(buffer, command);
    platform::CloseStoreKey(key);
}

// ---- Resources, strings, memory, files, clocks --------------------------------------------

TEST(ModuleTest, ResourcesByIdAndNameWithTheSystemBitmapType) {
    platform::Module* module = platform::ProgramModule();
    platform::ResourceBytes bytes{};
    // The bitmap type maps to the system's: the bytes are a DIB without its file header.
    ASSERT_TRUE(platform::FindResourceById(module, 130, "BITMAP", &bytes));
    // The 40-byte header, 16 bytes of colours and 4 x 2 one-byte pixels.
    ASSERT_GE(bytes.size, 40u + 16u + 8u);
    BitmapInfoHeader header;
    // Copied out rather than read through a cast pointer, since resource bytes carry no promise of
    // the structure's alignment.
    std::memcpy(&header, bytes.data, sizeof header);
    EXPECT_EQ(header.size, 40u);
    EXPECT_EQ(header.width, 4);
    EXPECT_EQ(header.height, 2);
    EXPECT_EQ(header.bitCount, 8);

    ASSERT_TRUE(platform::FindResourceById(module, 116, "FLIC", &bytes));
    ASSERT_EQ(bytes.size, 4u);
    EXPECT_EQ(std::memcmp(bytes.data, "FLIC", 4), 0);
    ASSERT_TRUE(platform::FindResourceByName(module, "sample", "FLIC", &bytes));
    EXPECT_EQ(bytes.size, 2u);

    struct Missing {
        uint32_t id;
        const char* type;
    };
    // An unused id, ids that exist only under another type, id 0, and one beyond 16 bits. The last
    // would find resource 116 if it were cut to 16 bits, so it has to be refused instead.
    const Missing missing[] = {
        {118, "FLIC"}, {116, "PALETTE"}, {130, "FLIC"}, {0, "FLIC"}, {0x10000 + 116, "FLIC"}};
    for (const Missing& m : missing) {
        EXPECT_FALSE(platform::FindResourceById(module, m.id, m.type, &bytes))
            << m.id << " " << m.type;
    }
    EXPECT_FALSE(platform::FindResourceByName(module, "default", "PALETTE", &bytes));
}

// The capacity counts the terminator and the result does not: a buffer of 4 holds "Bad" and
// answers 3. An absent string and a capacity of 0 both answer 0.
TEST(ModuleTest, StringResourcesAreCutToTheBuffer) {
    platform::Module* module = platform::ProgramModule();
    char buffer[32];
    EXPECT_EQ(platform::LoadStringResource(module, 4401, buffer, sizeof buffer), 14);
    EXPECT_STREQ(buffer, "Bad chunk type");
    EXPECT_EQ(platform::LoadStringResource(module, 4401, buffer, 4), 3);
    EXPECT_STREQ(buffer, "Bad");
    EXPECT_EQ(platform::LoadStringResource(module, 4402, buffer, sizeof buffer), 0);
    EXPECT_EQ(platform::LoadStringResource(module, 4401, buffer, 0), 0);
}

// A block of 0 bytes still has to be a real block with an address, so callers need no special case
// for empty data.
TEST(MemoryTest, BlocksAreZeroFilledAndLockable) {
    for (size_t bytes : {size_t{0}, size_t{1}, size_t{65536}}) {
        platform::MemoryBlock* block = platform::AllocateBlock(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        auto* data = static_cast<uint8_t*>(platform::LockBlock(block));
        ASSERT_NE(data, nullptr) << bytes;
        for (size_t i = 0; i < bytes; ++i) {
            ASSERT_EQ(data[i], 0) << bytes << " at " << i;
        }
        // Writing the last byte shows that the block is usable to its end; with 0 bytes the index
        // would lie before its start.
        if (bytes > 0) {
            data[bytes - 1] = 0xAB;
        }
        platform::UnlockBlock(block);
        platform::FreeBlock(block);
    }
    EXPECT_EQ(platform::LockBlock(nullptr), nullptr);
}

TEST(DiskFileTest, WriteSeekReadAndTheFailures) {
    char directory[MAX_PATH];
    char path[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof directory, directory), 0u);
    // With 0 as its number GetTempFileNameA creates the file itself, so the open for writing below
    // meets a file that already exists.
    ASSERT_NE(GetTempFileNameA(directory, "orr", 0, path), 0u);

    platform::DiskFile* file =
        platform::OpenDiskFile(path, platform::kFileWrite | platform::kFileCreate);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(platform::WriteDiskFile(file, "0123456789", 10), 10);
    platform::CloseDiskFile(file);

    file = platform::OpenDiskFile(path, platform::kFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(platform::DiskFileSize(file), 10);
    char buffer[16] = {};
    // The last argument chooses the origin: 0 the start, 1 the current position, 2 the end.
    // Reading 3 bytes from 4 leaves the position at 7, so -2 from there gives 5, and -1 from the
    // end of 10 gives 9, where a single byte is left.
    EXPECT_EQ(platform::SeekDiskFile(file, 4, 0), 4);
    EXPECT_EQ(platform::ReadDiskFile(file, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "456");
    EXPECT_EQ(platform::SeekDiskFile(file, -2, 1), 5);
    EXPECT_EQ(platform::SeekDiskFile(file, -1, 2), 9);
    EXPECT_EQ(platform::ReadDiskFile(file, buffer, 16), 1);
    // Reaching the end is no failure and answers 0; the refused calls below answer -1.
    EXPECT_EQ(platform::ReadDiskFile(file, buffer, 16), 0);  // the end
    EXPECT_EQ(platform::SeekDiskFile(file, -20, 1), -1);     // before the start
    EXPECT_EQ(platform::SeekDiskFile(file, 0, 3), -1);       // no such mode
    EXPECT_EQ(platform::WriteDiskFile(file, "x", 1), -1);    // opened for reading
    EXPECT_EQ(platform::ReadDiskFile(file, buffer, -1), -1);
    platform::CloseDiskFile(file);

    DeleteFileA(path);
    EXPECT_EQ(platform::OpenDiskFile(path, platform::kFileRead), nullptr);
}

// Names are UTF-8 and of any length the system takes: a folder of non-ASCII characters
// (three and four UTF-8 bytes among them), nested past MAX_PATH, and a file in it.
TEST(DiskFileTest, NamesOfAnyCharacterAndLength) {
    wchar_t temporary[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temporary), 0u);
    // The last character lies outside the 16-bit range, so it is a surrogate pair in UTF-16 and
    // the four bytes F0 9F 90 88 in UTF-8.
    const std::wstring top = std::wstring(temporary) + L"Orrelin K\u00e4tzchen \u732b \U0001F408";
    // Builds the UTF-8 spelling with the system's own conversion and literal bytes, so the
    // expected names do not come from the backend's conversion. Four bytes for each UTF-16 unit
    // are more than UTF-8 ever needs.
    const std::string topUtf8 = [&] {
        char narrow[MAX_PATH * 4];
        WideCharToMultiByte(CP_UTF8, 0, temporary, -1, narrow, sizeof narrow, nullptr, nullptr);
        return std::string(narrow) + "Orrelin K\xC3\xA4tzchen \xE7\x8C\xAB \xF0\x9F\x90\x88";
    }();
    // The prefix lets the system's wide calls go past MAX_PATH. The backend is given the name
    // without it and has to cope with the length itself.
    std::wstring folder = L"\\\\?\\" + top;
    std::string folderUtf8 = topUtf8;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    // Each round adds a separator and 60 characters, which keeps a single folder name well within
    // the file system's limit while the whole path grows to at least 520 bytes. Folders left by a
    // run that was broken off are accepted.
    while (folderUtf8.size() < 2 * MAX_PATH) {
        folder += L"\\" + std::wstring(60, L'd');
        folderUtf8 += "\\" + std::string(60, 'd');
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
    }
    // The literal is split because a hex escape takes in every hex digit that follows, and the f
    // of the next part is one.
    const std::string path = folderUtf8 +
                             "\\pr\xC3\xBC"
                             "fung.gif";
    platform::DiskFile* file =
        platform::OpenDiskFile(path.c_str(), platform::kFileWrite | platform::kFileCreate);
    ASSERT_NE(file, nullptr) << path.size() << " bytes";
    EXPECT_EQ(platform::WriteDiskFile(file, "GIF89a", 6), 6);
    platform::CloseDiskFile(file);
    // The system has the file under its own name.
    const std::wstring wide = folder +
                              L"\\pr\u00fc"
                              L"fung.gif";
    // Looks the file up by its wide name, so a name mangled the same way in both writing and
    // reading would still be noticed.
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    file = platform::OpenDiskFile(path.c_str(), platform::kFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(platform::DiskFileSize(file), 6);
    platform::CloseDiskFile(file);

    // Only a disk file opens: no folder, no device, and no name that is not UTF-8.
    EXPECT_EQ(platform::OpenDiskFile(folderUtf8.c_str(), platform::kFileRead), nullptr);
    // Windows can open these names as devices, so a null result shows that the backend turns them
    // away.
    EXPECT_EQ(platform::OpenDiskFile("NUL", platform::kFileRead), nullptr);
    EXPECT_EQ(platform::OpenDiskFile("CON", platform::kFileRead), nullptr);
    // The byte FC does not occur in valid UTF-8, although it is the same letter in a Latin code
    // page; the name must be refused rather than read as that code page.
    const std::string latin1 = topUtf8 +
                               "\\pr\xFC"
                               "fung.gif";
    EXPECT_EQ(platform::OpenDiskFile(latin1.c_str(), platform::kFileRead), nullptr);

    DeleteFileW(wide.c_str());
    // A folder can be removed only when it is empty, so the file goes first and then the folders
    // from the deepest up. The 4 is the length of the prefix; the loop ends when only the top
    // folder is left, which is removed after it.
    while (folder.size() > 4 + top.size()) {
        RemoveDirectoryW(folder.c_str());
        folder.erase(folder.rfind(L'\\'));
    }
    RemoveDirectoryW(folder.c_str());
}

// The differences are unsigned, so they stay right if a counter wraps during the sleep. The lower
// bounds leave some slack for coarse clocks, and the upper one would catch a clock in
// microseconds, where 60 ms count 60000.
TEST(ClockTest, MillisecondClocksFollowSleeping) {
    const uint32_t media = platform::MediaTime();
    const uint32_t ticks = platform::TickCount();
    platform::SleepFor(60);
    EXPECT_GE(platform::MediaTime() - media, 50u);
    EXPECT_LT(platform::MediaTime() - media, 5000u);
    EXPECT_GE(platform::TickCount() - ticks, 40u);  // the tick count may step in 16 ms
    EXPECT_GT(platform::CalendarSeconds(), 1700000000u);
}

// ---- Windows and messages ---------------------------------------------------------------

struct Seen {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
// Shared by both window procedures below and by all windows of the class, so a test clears it just
// before the step whose messages it checks.
std::vector<Seen> seen;

// Notes each message before it answers, then leaves the ones it has no answer for to the default
// handling. The reply 1234 lets a test recognise that this procedure, and not the default one,
// handled the message.
intptr_t RecordingProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
    seen.push_back({message, wParam, lParam});
    if (message == platform::kMsgUser) {
        return 1234;
    }
    if (message == platform::kMsgEraseBackground) {
        // Tells the system that the background is done, so it does not fill the window.
        return 1;  // the tests own every pixel
    }
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// Differs from RecordingProcedure in its answer to one message, 99 instead of 1234, which it does
// not record. That is enough to tell which of the two a window uses.
intptr_t OtherProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) {
    if (message == platform::kMsgUser) {
        return 99;
    }
    return RecordingProcedure(window, message, wParam, lParam);
}

bool Saw(uint32_t message) {
    for (const Seen& s : seen) {
        if (s.message == message) {
            return true;
        }
    }
    return false;
}

const char kClass[] = "OrrelinBackendTestWindow";
const int kWidth = 64;
const int kHeight = 48;

// Registers the class on each call, which relies on a repeated registration being accepted. A null
// result means that either the registration or the creation failed, so callers check it before
// use.
platform::Window* MakeWindow() {
    platform::Module* module = platform::ProgramModule();
    if (!platform::RegisterWindowClass(module, kClass, RecordingProcedure)) {
        return nullptr;
    }
    return platform::CreateAppWindow(module, kClass, "Backend test",
                                     platform::kStylePopup | platform::kStyleVisible,
                                     platform::kExStyleTopmost, 0, 0, kWidth, kHeight, nullptr);
}

// Lets the window be mapped and painted before pixels are compared.
void Settle() {
    platform::Message message;
    // An empty queue does not mean that the display has finished, as more messages may arrive a
    // little later. The loop therefore keeps looking for 20 rounds of 5 ms, at least 100 ms in
    // all.
    for (int round = 0; round < 20; ++round) {
        while (platform::PeekWindowMessage(&message, nullptr, true)) {
            platform::DispatchWindowMessage(&message);
        }
        platform::SleepFor(5);
    }
}

// Follows one window through its life: creation, its name and size, sent and posted messages, a
// change of procedure and its destruction. The steps build on each other, so their order matters.
TEST(WindowTest, PortableProcedureSeesCreationMessagesAndDestruction) {
    seen.clear();
    platform::Window* window = MakeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Saw(platform::kMsgCreate));
    EXPECT_TRUE(platform::IsWindowAlive(window));

    char name[64];
    EXPECT_EQ(platform::WindowClassName(window, name, sizeof name),
              static_cast<int>(sizeof kClass - 1));
    EXPECT_STREQ(name, kClass);
    // The capacity includes the terminator, so 8 leaves room for the first 7 characters.
    EXPECT_EQ(platform::WindowClassName(window, name, 8), 7);
    EXPECT_STREQ(name, "Orrelin");

    int width = 0;
    int height = 0;
    ASSERT_TRUE(platform::GetClientSize(window, &width, &height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    platform::GetDesktopSize(&width, &height);
    RECT desktop;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(width, desktop.right - desktop.left);
    EXPECT_EQ(height, desktop.bottom - desktop.top);
    // The primary monitor as the monitor API tells it, at the screen's logical DPI.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const platform::MonitorInfo primary = platform::GetPrimaryMonitor();
    EXPECT_EQ(primary.width, monitor.rcMonitor.right - monitor.rcMonitor.left);
    EXPECT_EQ(primary.height, monitor.rcMonitor.bottom - monitor.rcMonitor.top);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(primary.dpi, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);

    // A sent message runs the procedure before the call returns, so its answer comes straight
    // back; a posted one, below, does not.
    EXPECT_EQ(platform::SendWindowMessage(window, platform::kMsgUser, 1, 2), 1234);

    // A posted message waits in the queue until it is taken and dispatched.
    Settle();
    // The queue was drained just before, so the single entry expected after the dispatch can only
    // be the posted message.
    seen.clear();
    ASSERT_TRUE(platform::PostWindowMessage(window, platform::kMsgUser + 1, 7427, -1));
    platform::Message message{};
    // Peeking with false leaves the message queued, which is why the next call finds it again and
    // takes it out with true.
    ASSERT_TRUE(platform::PeekWindowMessage(&message, window, false));
    EXPECT_EQ(message.message, platform::kMsgUser + 1);
    ASSERT_TRUE(platform::PeekWindowMessage(&message, window, true));
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.wParam, 7427u);
    // The sign must survive the trip through the queue at the full width of the parameter.
    EXPECT_EQ(message.lParam, -1);
    EXPECT_FALSE(Saw(platform::kMsgUser + 1));
    platform::DispatchWindowMessage(&message);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, platform::kMsgUser + 1);
    EXPECT_FALSE(platform::PeekWindowMessage(&message, window, true));

    // Registering the class again hands its windows to the new procedure.
    ASSERT_TRUE(platform::RegisterWindowClass(platform::ProgramModule(), kClass, OtherProcedure));
    // The window was created before the second registration, yet it must answer as the new
    // procedure does. The recording procedure is then put back, since the check for the destroy
    // message needs it.
    EXPECT_EQ(platform::SendWindowMessage(window, platform::kMsgUser, 0, 0), 99);
    ASSERT_TRUE(
        platform::RegisterWindowClass(platform::ProgramModule(), kClass, RecordingProcedure));

    seen.clear();
    platform::DestroyAppWindow(window);
    EXPECT_TRUE(Saw(platform::kMsgDestroy));
    EXPECT_FALSE(platform::IsWindowAlive(window));
    // A window that is gone gives a failure, not a size.
    EXPECT_FALSE(platform::GetClientSize(window, &width, &height));
}

// ---- Display ----------------------------------------------------------------------------

bool PaletteDisplayExpected() {
    // Looks for a depth of 8 at the end of the text: "640x480x8" counts, "1024x768x24" does not,
    // and an unset variable means true colour. The length is tested first so that the start
    // position cannot fall below zero.
    const char* screen = std::getenv("ORRELIN_XVFB");
    const std::string text = screen ? screen : "";
    return text.size() > 2 && text.compare(text.size() - 2, 2, "x8") == 0;
}

// Colours every display shows exactly: the static colours of a palette display.
const ColorEntry kBlack = {0, 0, 0, 0};
// The members run blue, green, red, so the 255 for red stands in third place.
const ColorEntry kRed = {0, 0, 255, 0};
const ColorEntry kGreen = {0, 255, 0, 0};
const ColorEntry kBlue = {255, 0, 0, 0};
const ColorEntry kWhite = {255, 255, 255, 0};

// Converts by member name because a COLORREF keeps red in its lowest byte, the reverse of the
// order in ColorEntry.
COLORREF Ref(const ColorEntry& c) {
    return RGB(c.red, c.green, c.blue);
}

// Describes an uncompressed 8-bit image. A positive height means that rows are stored from the
// bottom up, a negative one from the top down. A colour count of 0 stands for the full table of
// 256.
BitmapInfoHeader Header8(int width, int height, uint32_t colors) {
    BitmapInfoHeader header = {};
    header.size = sizeof header;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = 8;
    header.clrUsed = colors;
    return header;
}

// Gives each display test a settled window and its drawing context. The window is shown before the
// context is taken, and the context is released before the window is destroyed.
class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seen.clear();
        window = MakeWindow();
        ASSERT_NE(window, nullptr);
        Settle();
        context = platform::GetWindowContext(window);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion, so either pointer may still
        // be null.
        if (context) {
            platform::ReleaseWindowContext(window, context);
        }
        if (window) {
            platform::DestroyAppWindow(window);
        }
    }
    COLORREF PixelAt(int x, int y) {
        // Masks the value down to its three colour bytes, the part that Ref fills.
        return GetPixel(platform::win32::ToDc(context), x, y) & 0xFFFFFF;
    }

    platform::Window* window = nullptr;
    platform::DrawContext* context = nullptr;
};

TEST_F(DisplayTest, CapabilitiesMatchTheScreen) {
    const platform::DisplayCaps caps = platform::GetDisplayCaps();
    // What to expect comes from the environment, not from the capabilities under test, so a wrong
    // answer cannot choose its own branch.
    if (PaletteDisplayExpected()) {
        EXPECT_TRUE(caps.hasPalette);
        EXPECT_EQ(caps.bitsPerPixel, 8);
        // The test bed answers -1 here: callers must not take it as a count.
        EXPECT_TRUE(caps.numColors == -1 || (caps.numColors > 0 && caps.numColors <= 256))
            << caps.numColors;
        EXPECT_EQ(caps.systemPaletteUse, platform::kSystemPaletteStatic);
        PaletteEntry system[256];
        platform::GetSystemPalette(system);
        // The static colours sit at both ends of the system palette.
        EXPECT_EQ(system[0].red + system[0].green + system[0].blue, 0);
        // The bitwise and is 255 only if all three channels are, so this asks for white, as the
        // zero sum above asks for black.
        EXPECT_EQ(system[255].red & system[255].green & system[255].blue, 255);
    } else {
        EXPECT_FALSE(caps.hasPalette);
        EXPECT_GE(caps.bitsPerPixel, 24);
    }
}

// Follows two sections through selection, copying, recolouring and deletion. SelectSection answers
// with the section that was selected before, or null for the context's initial bitmap, and the
// checks trace that answer at each step.
TEST_F(DisplayTest, SectionsSwapInAMemoryContextAndCopyToTheWindow) {
    platform::DrawContext* memory = platform::CreateMemoryContext();
    ASSERT_NE(memory, nullptr);

    // 8 x 4, bottom-up: the first stored row is the bottom one.
    const BitmapInfoHeader header = Header8(8, 4, 4);
    const ColorEntry colors[4] = {kBlack, kRed, kGreen, kBlue};
    uint8_t* pixels = nullptr;
    platform::Section* first = platform::CreateSection(&header, colors, &pixels);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(pixels, nullptr);
    // The left half holds the stored row's number and the right half its mirror, so a flip in
    // either direction shows. Stored row 3 is 3 3 3 3 0 0 0 0.
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < 8; ++x) {
            pixels[row * 8 + x] = static_cast<uint8_t>(x < 4 ? row : 3 - row);
        }
    }
    uint8_t* otherPixels = nullptr;
    platform::Section* second = platform::CreateSection(&header, colors, &otherPixels);
    ASSERT_NE(second, nullptr);
    // Plain green throughout, so a copy taken from the wrong section would fail the probes.
    std::memset(otherPixels, 2, 8 * 4);

    EXPECT_EQ(platform::SelectSection(memory, first), nullptr);  // the initial state
    EXPECT_EQ(platform::SelectSection(memory, second), first);
    EXPECT_EQ(platform::SelectSection(memory, first), second);

    ASSERT_TRUE(platform::CopyRect(context, 10, 20, 8, 4, memory, 0, 0));
    struct Probe {
        int x, y;
        ColorEntry color;
    };
    // Window row 20 is the section's top row (stored last, value 3 on the left).
    const Probe probes[] = {{10, 20, kBlue},  {13, 20, kBlue}, {14, 20, kBlack},
                            {10, 23, kBlack}, {17, 23, kBlue}, {11, 21, kGreen},
                            {15, 22, kGreen}, {9, 20, kBlack}, {18, 23, kBlack}};
    // Window row 21 is stored row 2, so the left side shows colour 2, green. The points (9, 20)
    // and (18, 23) lie one pixel outside the copy and must not have been touched.
    for (const Probe& p : probes) {
        EXPECT_EQ(PixelAt(p.x, p.y), Ref(p.color)) << p.x << "," << p.y;
    }

    // New colours reach the section through the context it is selected into.
    const ColorEntry changed[2] = {kWhite, kRed};
    // The numbers are the first entry and the count, so entries 2 and 3 change while 0 and 1 stay.
    platform::SetSectionColors(memory, 2, 2, changed);
    RGBQUAD table[4] = {};
    ASSERT_EQ(GetDIBColorTable(platform::win32::ToDc(memory), 0, 4, table), 4u);
    EXPECT_EQ(table[2].rgbRed + table[2].rgbGreen + table[2].rgbBlue, 3 * 255);
    EXPECT_EQ(table[3].rgbRed, 255);
    EXPECT_EQ(table[3].rgbBlue, 0);
    // The window keeps the old pixels until the section is copied again; the new table then turns
    // blue into red and green into white, and black stays.
    ASSERT_TRUE(platform::CopyRect(context, 10, 20, 8, 4, memory, 0, 0));
    EXPECT_EQ(PixelAt(10, 20), Ref(kRed));
    EXPECT_EQ(PixelAt(11, 21), Ref(kWhite));
    EXPECT_EQ(PixelAt(10, 23), Ref(kBlack));

    // Null puts the initial bitmap back and answers what was selected.
    EXPECT_EQ(platform::SelectSection(memory, nullptr), first);
    // With nothing of ours selected the answer is null, so asking twice does no harm.
    EXPECT_EQ(platform::SelectSection(memory, nullptr), nullptr);
    EXPECT_EQ(platform::SelectSection(memory, second), nullptr);

    // A selected section can be deleted: it is taken out first.
    platform::DeleteSection(second);
    // GetObjectType answers 0 for a handle that is no longer a GDI object. GDI does not delete a
    // bitmap that is selected into a context, which is why it has to be taken out first.
    EXPECT_EQ(GetObjectType(platform::win32::ToBitmap(second)), 0u);
    // Null shows that the context went back to its initial bitmap and does not still name the
    // deleted section.
    EXPECT_EQ(platform::SelectSection(memory, first), nullptr);
    // Deleting the context lets go of its section.
    platform::DeleteMemoryContext(memory);
    // Once the context is gone the section can be freed, though it was selected until then.
    platform::DeleteSection(first);
    EXPECT_EQ(GetObjectType(platform::win32::ToBitmap(first)), 0u);
}

// A stage taller than the backend's strip and copied in part: rows come from the right place
// of a bottom-up section, the copy is cut where the section ends, and nothing else changes.
TEST_F(DisplayTest, LargeAndClippedCopiesShowTheSectionsPixels) {
    // The fixture's window is 64 x 48, too small for these copies, so the test brings one of its
    // own.
    platform::Window* large =
        platform::CreateAppWindow(platform::ProgramModule(), kClass, "Backend test large",
                                  platform::kStylePopup | platform::kStyleVisible,
                                  platform::kExStyleTopmost, 0, 0, 200, 200, nullptr);
    ASSERT_NE(large, nullptr);
    Settle();
    platform::DrawContext* target = platform::GetWindowContext(large);
    ASSERT_NE(target, nullptr);
    HDC dc = platform::win32::ToDc(target);
    const RECT all = {0, 0, 200, 200};
    // White is not among the section's four colours, so a pixel the copy should have left alone
    // can be told from one it wrote.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    const int width = 45;  // rows padded to 48 bytes
    const int height = 150;
    const BitmapInfoHeader header = Header8(width, height, 4);
    const ColorEntry colors[4] = {kBlack, kRed, kGreen, kBlue};
    uint8_t* pixels = nullptr;
    platform::Section* section = platform::CreateSection(&header, colors, &pixels);
    ASSERT_NE(section, nullptr);
    // The colour changes every 3 columns and every 5 rows, so a copy that starts at the wrong
    // place does not match. The pixel at (3, 40) has (1 + 8) % 4 = 1, red.
    auto value = [](int x, int y) { return static_cast<uint8_t>((x / 3 + y / 5) % 4); };
    for (int y = 0; y < height; ++y) {
        // Rows are padded to a multiple of four, so each starts 48 bytes after the last and not
        // 45.
        uint8_t* row = pixels + (height - 1 - y) * 48;  // bottom-up
        for (int x = 0; x < width; ++x) {
            row[x] = value(x, y);
        }
    }
    platform::DrawContext* memory = platform::CreateMemoryContext();
    ASSERT_NE(memory, nullptr);
    platform::SelectSection(memory, section);

    struct Copy {
        int dx, dy, width, height, sx, sy;
        int shownWidth, shownHeight;  // what lies inside the section
    };
    // The first copy lies wholly inside the section: 3 + 37 = 40 of 45 columns and 40 + 100 = 140
    // of 150 rows. The second starts at (30, 120), which leaves 45 - 30 = 15 columns and 150 - 120
    // = 30 rows to show.
    const Copy copies[] = {
        {5, 7, 37, 100, 3, 40, 37, 100},     // over two strips
        {120, 10, 40, 60, 30, 120, 15, 30},  // past the right and bottom edges
    };
    for (const Copy& c : copies) {
        ASSERT_TRUE(platform::CopyRect(target, c.dx, c.dy, c.width, c.height, memory, c.sx, c.sy));
        // Starting at -1 takes in the border just outside the copy. The steps thin out the
        // samples, as reading single pixels back is slow.
        for (int y = -1; y <= c.height; y += 3) {
            for (int x = -1; x <= c.width; x += 2) {
                const bool shown = x >= 0 && y >= 0 && x < c.shownWidth && y < c.shownHeight;
                const COLORREF expected =
                    shown ? Ref(colors[value(c.sx + x, c.sy + y)]) : Ref(kWhite);
                ASSERT_EQ(GetPixel(dc, c.dx + x, c.dy + y) & 0xFFFFFF, expected)
                    << "copy to " << c.dx << "," << c.dy << " at " << x << "," << y;
            }
        }
    }
    platform::DeleteMemoryContext(memory);
    platform::DeleteSection(section);
    platform::ReleaseWindowContext(large, target);
    platform::DestroyAppWindow(large);
}

// Each header has a single thing wrong with it, so a failure points at the check that is missing.
// A refusal must also clear the pixel pointer.
TEST_F(DisplayTest, SectionsRefuseHeadersTheSystemCannotTake) {
    const ColorEntry colors[256] = {};
    struct Case {
        const char* what;
        BitmapInfoHeader header;
    };
    BitmapInfoHeader zeroWidth = Header8(0, 4, 0);
    BitmapInfoHeader zeroHeight = Header8(4, 0, 0);
    BitmapInfoHeader oddDepth = Header8(4, 4, 0);
    oddDepth.bitCount = 7;
    BitmapInfoHeader compressed = Header8(4, 4, 0);
    compressed.compression = 1;  // run-length
    BitmapInfoHeader shortHeader = Header8(4, 4, 0);
    shortHeader.size = 12;
    const Case cases[] = {{"zero width", zeroWidth},
                          {"zero height", zeroHeight},
                          {"7 bits", oddDepth},
                          {"compressed", compressed},
                          {"short header", shortHeader}};
    for (const Case& c : cases) {
        // Starts as something other than null, so the check below proves that the call itself
        // cleared it. The value is never followed.
        uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
        EXPECT_EQ(platform::CreateSection(&c.header, colors, &pixels), nullptr) << c.what;
        EXPECT_EQ(pixels, nullptr) << c.what;
    }
    // Top-down sections start at their top row.
    const BitmapInfoHeader topDown = Header8(4, -2, 0);
    uint8_t* pixels = nullptr;
    platform::Section* section = platform::CreateSection(&topDown, colors, &pixels);
    ASSERT_NE(section, nullptr);
    EXPECT_NE(pixels, nullptr);
    platform::DeleteSection(section);
}

// The arguments are the target rectangle and then the source rectangle, each as position and size.
// A larger target repeats source pixels without blending, so the expected colours are exact.
TEST_F(DisplayTest, DrawDibStretchesBySamplingWithSourceRowsFromTheBottom) {
    // 4 x 2, bottom-up: stored row 0 (the bottom) red green blue white, row 1 the reverse.
    const BitmapInfoHeader header = Header8(4, 2, 4);
    const ColorEntry colors[4] = {kRed, kGreen, kBlue, kWhite};
    const uint8_t pixels[8] = {0, 1, 2, 3, 3, 2, 1, 0};

    // The whole image four times larger: every pixel becomes a 4 x 4 block.
    ASSERT_TRUE(platform::DrawDib(context, 0, 0, 16, 8, 0, 0, 4, 2, &header, colors, pixels));
    struct Probe {
        int x, y;
        ColorEntry color;
    };
    const Probe whole[] = {{0, 0, kWhite}, {3, 3, kWhite},  {4, 0, kBlue}, {12, 3, kRed},
                           {0, 4, kRed},   {15, 7, kWhite}, {8, 7, kBlue}, {7, 4, kGreen}};
    // Target pixel (12, 3) falls in source column 12 / 4 = 3 of the upper row, which holds 3 2 1
    // 0, so it shows colour 0, red.
    for (const Probe& p : whole) {
        EXPECT_EQ(PixelAt(p.x, p.y), Ref(p.color)) << "whole " << p.x << "," << p.y;
    }

    // A part: source (1, 0) is one row up from the bottom, 2 x 1 pixels, doubled.
    ASSERT_TRUE(platform::DrawDib(context, 20, 10, 4, 2, 1, 1, 2, 1, &header, colors, pixels));
    const Probe part[] = {{20, 10, kBlue}, {21, 11, kBlue}, {22, 10, kGreen}, {23, 11, kGreen}};
    // Stored row 1 holds 2 and 1 in columns 1 and 2, which gives blue and then green, each two
    // pixels wide and two high.
    for (const Probe& p : part) {
        EXPECT_EQ(PixelAt(p.x, p.y), Ref(p.color)) << "part " << p.x << "," << p.y;
    }

    // Without pixels, or with a depth that does not exist, the call reports failure.
    EXPECT_FALSE(platform::DrawDib(context, 0, 0, 4, 2, 0, 0, 4, 2, &header, colors, nullptr));
    BitmapInfoHeader bad = header;
    bad.bitCount = 3;
    EXPECT_FALSE(platform::DrawDib(context, 0, 0, 4, 2, 0, 0, 4, 2, &bad, colors, pixels));
}

// Takes a palette through creation, selection, animation and removal. The parts about hardware
// colours apply only to a palette display; the palette's own entries are checked on any display.
TEST_F(DisplayTest, PalettesSelectRealizeAndAnimate) {
    PaletteEntry entries[256];
    // Entry i has red i and green 255 - i, so an entry that moved or changed can be recognised.
    // Entries 10 to 245 are marked as reserved, which allows them to be animated; the ten at each
    // end are not.
    for (int i = 0; i < 256; ++i) {
        entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0,
                      static_cast<uint8_t>(i >= 10 && i < 246 ? platform::kPaletteReserved |
                                                                    platform::kPaletteNoCollapse
                                                              : 0)};
    }
    platform::Palette* palette = platform::CreateLogicalPalette(entries, 256);
    ASSERT_NE(palette, nullptr);
    // A palette of 256 entries is accepted above, while 0 and 257 are refused.
    EXPECT_EQ(platform::CreateLogicalPalette(entries, 0), nullptr);
    EXPECT_EQ(platform::CreateLogicalPalette(entries, 257), nullptr);

    EXPECT_EQ(platform::SelectPalette(context, palette, false), nullptr);  // the default
    const uint32_t mapped = platform::RealizePalette(context);
    if (PaletteDisplayExpected()) {
        EXPECT_GT(mapped, 0u);
    }
    EXPECT_LE(mapped, 256u);

    const PaletteEntry turned[2] = {{1, 2, 3, platform::kPaletteReserved},
                                    {4, 5, 6, platform::kPaletteReserved}};
    platform::AnimatePalette(palette, 100, 2, turned);
    // From entry 255 there is room for one entry, not 50. The cut also keeps the call within the
    // two colours that were passed.
    platform::AnimatePalette(palette, 255, 50, turned);  // cut at the palette's end
    PALETTEENTRY back[256] = {};
    // Read back through GDI, so the entries beside the animated pair, 99 and 102, can be shown to
    // be unchanged.
    ASSERT_EQ(GetPaletteEntries(platform::win32::ToPalette(palette), 0, 256, back), 256u);
    EXPECT_EQ(back[100].peRed, 1);
    EXPECT_EQ(back[101].peBlue, 6);
    EXPECT_EQ(back[99].peRed, 99);
    EXPECT_EQ(back[102].peRed, 102);
    // Entry 255 is not reserved for animation: it stays.
    EXPECT_EQ(back[255].peRed, 255);

    if (PaletteDisplayExpected()) {
        // Animated colours reach the hardware palette, at the latest when the palette is
        // realized again (the test bed only then).
        platform::RealizePalette(context);
        PaletteEntry system[256];
        platform::GetSystemPalette(system);
        bool found = false;
        // The system decides which slot a logical entry lands in, so the colour given to entry 101
        // is searched for in the whole table.
        for (const PaletteEntry& e : system) {
            found = found || (e.red == 4 && e.green == 5 && e.blue == 6);
        }
        EXPECT_TRUE(found);
    }

    // Null puts the default palette back and answers the one that was selected. This comes before
    // the deletion, so the palette is no longer in use by the context when it is freed.
    EXPECT_EQ(platform::SelectPalette(context, nullptr, true), palette);
    EXPECT_EQ(platform::SelectPalette(context, nullptr, true), nullptr);
    platform::DeletePalette(palette);
}

}  // namespace
