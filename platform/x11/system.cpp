// Linux backend: report boxes as text on stderr, the program's resources, memory blocks, disk
// files and clocks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "assets/embedded_assets.h"
#include "platform/platform.h"

namespace platform {

// The program's resources are the generated assets compiled in; there is one module.
struct Module {};

struct MemoryBlock {
    size_t bytes;
    // The block's bytes follow.
};

struct DiskFile {
    int fd;
};

namespace {

Module gProgram;

uint8_t* BlockBytes(MemoryBlock* block) {
    return reinterpret_cast<uint8_t*>(block + 1);
}

}  // namespace

int ShowReport(const char* caption, const char* text, uint32_t icon) {
    std::fprintf(stderr, "orrelin: %s: %s\n", caption ? caption : "", text ? text : "");
    return 1;
}

int ShowMessageBox(Window* owner, const char* text, const char* caption, uint32_t flags) {
    return ShowReport(caption, text, flags);
}

int LoadStringResource(Module* module, uint32_t id, char* buffer, int capacity) {
    // The program carries no string resources.
    if (buffer != nullptr && capacity > 0) {
        buffer[0] = '\0';
    }
    return 0;
}

Module* ProgramModule() {
    return &gProgram;
}

bool FindResourceById(Module* module, uint32_t id, const char* type, ResourceBytes* out) {
    if (module != &gProgram || type == nullptr || out == nullptr) {
        return false;
    }
    const EmbeddedAsset* assets = EmbeddedAssets();
    for (size_t i = 0; i < EmbeddedAssetCount(); ++i) {
        if (assets[i].id == id && std::strcmp(assets[i].type, type) == 0) {
            *out = ResourceBytes{assets[i].data, assets[i].size};
            return true;
        }
    }
    return false;
}

bool FindResourceByName(Module* module, const char* name, const char* type, ResourceBytes* out) {
    return false;  // no named resources
}

MemoryBlock* AllocateBlock(size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(MemoryBlock)) {
        return nullptr;
    }
    auto* block = static_cast<MemoryBlock*>(std::calloc(1, sizeof(MemoryBlock) + bytes));
    if (block != nullptr) {
        block->bytes = bytes;
    }
    return block;
}

void* LockBlock(MemoryBlock* block) {
    return block ? BlockBytes(block) : nullptr;
}
void UnlockBlock(MemoryBlock*) {}
void FreeBlock(MemoryBlock* block) {
    std::free(block);
}

DiskFile* OpenDiskFile(const char* path, uint32_t flags) {
    if (path == nullptr) {
        return nullptr;
    }
    int mode = O_RDONLY;
    if ((flags & 3) == kFileWrite) {
        mode = O_WRONLY;
    } else if ((flags & 3) == kFileReadWrite) {
        mode = O_RDWR;
    }
    if (flags & kFileCreate) {
        mode |= O_CREAT | O_TRUNC;
    }
    const int fd = ::open(path, mode | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return new DiskFile{fd};
}

int32_t ReadDiskFile(DiskFile* file, void* destination, int32_t count) {
    if (file == nullptr || count < 0) {
        return -1;
    }
    int32_t total = 0;
    auto* out = static_cast<uint8_t*>(destination);
    while (total < count) {
        const ssize_t n = ::read(file->fd, out + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return total > 0 ? total : -1;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<int32_t>(n);
    }
    return total;
}

int32_t WriteDiskFile(DiskFile* file, const void* source, int32_t count) {
    if (file == nullptr || count < 0) {
        return -1;
    }
    const ssize_t n = ::write(file->fd, source, static_cast<size_t>(count));
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

int32_t SeekDiskFile(DiskFile* file, int32_t offset, int mode) {
    if (file == nullptr) {
        return -1;
    }
    const int whence = mode == 1 ? SEEK_CUR : mode == 2 ? SEEK_END : SEEK_SET;
    const off_t result = ::lseek(file->fd, offset, whence);
    if (result < 0 || result > INT32_MAX) {
        return -1;
    }
    return static_cast<int32_t>(result);
}

int32_t DiskFileSize(DiskFile* file) {
    struct stat info {};
    if (file == nullptr || ::fstat(file->fd, &info) != 0 || info.st_size > INT32_MAX) {
        return -1;
    }
    return static_cast<int32_t>(info.st_size);
}

void CloseDiskFile(DiskFile* file) {
    if (file != nullptr) {
        ::close(file->fd);
        delete file;
    }
}

uint32_t MediaTime() {
    return TickCount();
}

uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void SleepFor(uint32_t milliseconds) {
    // A signal cuts the sleep short, so a terminated program ends at once.
    const timespec wait{static_cast<time_t>(milliseconds / 1000),
                        static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

uint32_t CalendarSeconds() {
    return static_cast<uint32_t>(std::time(nullptr));
}

}  // namespace platform
