// Disk files over the kernel's file handles. Paths are UTF-8 and go to the wide functions, so
// a name holds any character; a long one gets the prefix that lifts the old length limit.
#include "platform/win32/handles.h"

#include <climits>
#include <string>
#include <vector>

#include "platform/win32/text.h"

namespace platform {

using win32::FromFile;
using win32::ToFile;

namespace {

// The path as the wide functions take it: made absolute, and at the old limit of MAX_PATH
// characters or past it prefixed with \\?\ (\\?\UNC\ for a share), which names it without a limit.
bool WidePath(const char* path, std::wstring* wide) {
    std::wstring given;
    if (!win32::Utf8ToWide(path, &given) || given.empty()) {
        return false;
    }
    if (given.compare(0, 4, L"\\\\?\\") == 0) {
        *wide = given;
        return true;
    }
    const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return false;
    }
    std::vector<wchar_t> full(needed + 1, L'\0');
    const DWORD length = GetFullPathNameW(given.c_str(), needed + 1, full.data(), nullptr);
    if (length == 0 || length > needed) {
        return false;
    }
    const std::wstring absolute(full.data(), length);
    if (absolute.size() < MAX_PATH) {
        *wide = absolute;
    } else if (absolute.compare(0, 2, L"\\\\") == 0) {
        *wide = L"\\\\?\\UNC\\" + absolute.substr(2);
    } else {
        *wide = L"\\\\?\\" + absolute;
    }
    return true;
}

}  // namespace

DiskFile* OpenDiskFile(const char* path, uint32_t flags) {
    std::wstring wide;
    if (path == nullptr || !WidePath(path, &wide)) {
        return nullptr;
    }
    DWORD access = GENERIC_READ;
    switch (flags & 0xFFu) {
        case kFileRead:
            break;
        case kFileWrite:
            access = GENERIC_WRITE;
            break;
        case kFileReadWrite:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            return nullptr;
    }
    const DWORD creation = (flags & kFileCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE file = CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, creation,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // Device names ("CON", "NUL") and pipes open as files do; only a disk file is one.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return nullptr;
    }
    return FromFile(file);
}

int32_t ReadDiskFile(DiskFile* file, void* destination, int32_t count) {
    if (file == nullptr || count < 0 || (destination == nullptr && count > 0)) {
        return -1;
    }
    DWORD done = 0;
    // At the end of the file ReadFile succeeds with done at 0, which keeps the end distinct from a
    // failure.
    if (!ReadFile(ToFile(file), destination, static_cast<DWORD>(count), &done, nullptr)) {
        return -1;
    }
    return static_cast<int32_t>(done);
}

int32_t WriteDiskFile(DiskFile* file, const void* source, int32_t count) {
    if (file == nullptr || count < 0 || (source == nullptr && count > 0)) {
        return -1;
    }
    DWORD done = 0;
    if (!WriteFile(ToFile(file), source, static_cast<DWORD>(count), &done, nullptr)) {
        return -1;
    }
    return static_cast<int32_t>(done);
}

int32_t SeekDiskFile(DiskFile* file, int32_t offset, int mode) {
    if (file == nullptr || mode < 0 || mode > 2) {
        return -1;
    }
    // FILE_BEGIN, FILE_CURRENT and FILE_END are 0, 1 and 2. A high word keeps offsets past
    // 2 GiB from passing as valid.
    LONG high = offset < 0 ? -1 : 0;
    // The two words form one 64-bit distance, so a negative offset needs a high word of -1 to stay
    // negative.
    const DWORD low = SetFilePointer(ToFile(file), offset, &high, static_cast<DWORD>(mode));
    // 0xFFFFFFFF may also be a genuine low word, so the last error decides.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        return -1;
    }
    if (high != 0 || low > static_cast<DWORD>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(low);
}

int32_t DiskFileSize(DiskFile* file) {
    if (file == nullptr) {
        return -1;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(ToFile(file), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return -1;
    }
    // A 5 GiB file gives high 1 and low 1 GiB; the low word alone would look valid.
    if (high != 0 || low > static_cast<DWORD>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(low);
}

void CloseDiskFile(DiskFile* file) {
    if (file) {
        CloseHandle(ToFile(file));
    }
}

}  // namespace platform
