// Linux backend: report boxes as text on stderr, the program's resources, memory blocks and
// clocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "assets/embedded_assets.h"
#include "platform/native/host.h"
#include "platform/platform.h"

namespace platform {

// The program's resources are the generated assets compiled in; there is one module.
struct Module {};

struct MemoryBlock {
    size_t bytes;
    // The block's bytes follow.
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

}  // namespace platform

namespace native {

// Failure injection is the headless backend's: here nothing fails before it is tried.
bool Fails(Failure) {
    return false;
}

}  // namespace native

namespace platform {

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
