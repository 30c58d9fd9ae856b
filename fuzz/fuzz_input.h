// Shared by the harnesses: each input is read from a memory block and from a disk file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/headless/headless.h"

namespace fuzz {

// An exact-size heap copy, so the sanitizer catches any access past the block (and the
// keyword reader may write its zero bytes into it).
inline std::unique_ptr<uint8_t[]> CopyOf(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0) {
        std::memcpy(copy.get(), data, size);
    }
    return copy;
}

// Writes the input to one file per harness and process; returns its path.
inline const char* WriteInputFile(const char* harness, const uint8_t* data, size_t size) {
    static std::string path;
    if (path.empty()) {
        path = std::string("/tmp/orrelin-") + harness + "-" + std::to_string(getpid()) + ".bin";
        std::atexit([] { std::remove(path.c_str()); });
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path.c_str();
}

// A tiny generator seeded from the input, so the operation mix follows the bytes.
struct Mixer {
    uint32_t state;
    explicit Mixer(const uint8_t* data, size_t size) : state(2166136261u) {
        for (size_t i = 0; i < size; ++i) {
            state = (state ^ data[i]) * 16777619u;
        }
        state |= 1;  // xorshift never leaves 0
    }
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Plays a reader over the input as an exact-size memory block.
template <typename Reader, typename PlayFn>
void PlayFromMemory(const uint8_t* data, size_t size, PlayFn play) {
    auto block = CopyOf(data, size);
    Mixer mix(data, size);
    Reader reader;
    reader.OpenMemory(block.get(), static_cast<int32_t>(size));
    play(reader, mix);
}

// Plays a reader over the input as a disk file read through small buffers, so refills and
// wraps happen often.
template <typename Reader, typename PlayFn>
void PlayFromFile(const char* harness, const uint8_t* data, size_t size, PlayFn play) {
    const char* path = WriteInputFile(harness, data, size);
    Mixer mix(data, size);
    Reader reader;
    reader.SetBufferSizes(512, 256);
    if (reader.OpenFile(path)) {
        play(reader, mix);
    }
}

// Plays a reader over the input from a memory block, then from a disk file, each with the
// reports of the run before cleared.
template <typename Reader, typename PlayFn>
void PlayFromMemoryAndFile(const char* harness, const uint8_t* data, size_t size, PlayFn play) {
    headless::ClearReports();
    PlayFromMemory<Reader>(data, size, play);
    headless::ClearReports();
    PlayFromFile<Reader>(harness, data, size, play);
    headless::ClearReports();
}

}  // namespace fuzz
