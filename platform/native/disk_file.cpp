// The native backends' disk files: POSIX files opened in binary mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/native/host.h"
#include "platform/platform.h"

// Binary mode matters where the C library translates line ends (the i686 test build), which
// also has no close-on-exec flag.
#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif

namespace {

// Back to reads that wait for the data, once the file is known to be a regular one. The i686
// C library opens nothing without waiting, so there is nothing to change there.
bool WaitsForReads(int fd) {
#ifdef F_GETFL
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
#else
    return fd >= 0;
#endif
}

}  // namespace

namespace platform {

// Implements the platform layer's disk files over POSIX descriptors. Opening yields a
// heap-allocated handle that owns its descriptor until closing releases both. Reads gather data
// across several system calls, while seeking and sizing report only values that fit an int32_t.
// Failures come back as null or -1.
struct DiskFile {
    int fd = -1;
};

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
    // Opened without waiting (a FIFO would wait for a writer), then refused unless it is a
    // regular file; reads then wait for the disk as usual.
    const int fd = ::open(path, mode | O_BINARY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !WaitsForReads(fd)) {
        ::close(fd);
        return nullptr;
    }
    auto* file = new DiskFile;
    file->fd = fd;
    return file;
}

int32_t ReadDiskFile(DiskFile* file, void* destination, int32_t count) {
    if (file == nullptr || count < 0 || native::Fails(native::Failure::DiskRead)) {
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
    if (file == nullptr || native::Fails(native::Failure::DiskSeek)) {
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

}  // namespace platform
