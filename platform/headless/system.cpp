// Headless backend: report boxes, strings and resources, memory blocks, clocks, and the
// failure injection of the disk files and the display.
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "platform/headless/headless.h"
#include "platform/headless/state.h"
#include "platform/native/host.h"
#include "platform/platform.h"

#if __has_include("assets/embedded_assets.h")
#include "assets/embedded_assets.h"
#define ORRELIN_HAS_EMBEDDED_ASSETS 1
#endif

namespace platform {

// Holds the program's and the tests' resources, the virtual clock, the recorded reports and the
// failure switches in one shared state. Tests set that state through the headless functions, and
// the application meets its effects through the platform calls: an armed counter makes a later
// allocation or disk access fail, and an added resource is found by the lookups. Moving the clock
// also drives the wave device. Reset puts everything back to its starting values and reloads the
// program's embedded resources.
struct Module {
    std::map<uint32_t, std::string> strings;
    std::map<std::pair<uint32_t, std::string>, std::vector<uint8_t>> byId;
    std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> byName;
};

// The lock count is bookkeeping only: the bytes do not move between locks, and FreeBlock does not
// look at it.
struct MemoryBlock {
    std::vector<uint8_t> bytes;
    int locks = 0;
};

}  // namespace platform

namespace headless {
namespace {

struct SystemState {
    std::vector<ReportRecord> reports;
    int reportAnswer = 1;
    platform::Module program;
    platform::Module test;
    int failAllocationAt = 0;    // countdown to one failing allocation
    int failAllocationFrom = 0;  // countdown to failing every allocation
    // Latched once failAllocationFrom runs out; from then on AllocateBlock fails until
    // FailAllocation(0) or Reset clears it.
    bool failingAll = false;
    bool failNextLock = false;
    int64_t liveBlocks = 0;
    int64_t allocations = 0;
    int failDiskReadAt = 0;
    int failDiskSeekAt = 0;
    bool failNextSection = false;
    bool failNextMemoryContext = false;
    uint32_t clock = 0;
    uint32_t calendarSeconds = 1;
};

// A function-local static is built on first call, so initialState can use it during start-up,
// whatever the order of other static objects.
SystemState& State() {
    static SystemState state;
    return state;
}

void LoadProgramResources(platform::Module& module) {
#ifdef ORRELIN_HAS_EMBEDDED_ASSETS
    const EmbeddedAsset* assets = EmbeddedAssets();
    for (size_t i = 0; i < EmbeddedAssetCount(); ++i) {
        // Copies each asset into the module, so lookups treat embedded and test-added resources
        // alike.
        module.byId[{assets[i].id, assets[i].type}] =
            std::vector<uint8_t>(assets[i].data, assets[i].data + assets[i].size);
    }
#else
    (void)module;
#endif
}

// Counts down an injection counter; true when this call is the one that fails.
bool CountDown(int& counter) {
    if (counter <= 0) {
        return false;
    }
    // Set to 3, the counter lets two calls pass and fails the third, then rests at 0, which means
    // switched off.
    return --counter == 0;
}

bool Fill(const std::vector<uint8_t>* bytes, platform::ResourceBytes* out) {
    if (bytes == nullptr || out == nullptr) {
        return false;
    }
    // Hands out a pointer into the module's own vector, not a copy. It lasts until that resource
    // is replaced or Reset empties the module.
    out->data = bytes->data();
    out->size = static_cast<uint32_t>(bytes->size());
    return true;
}

// Loads the program's resources at start-up, so they are there even if Reset has not been called.
struct InitialState {
    InitialState() { LoadProgramResources(State().program); }
} initialState;

}  // namespace

void Reset() {
    SystemState& state = State();
    // Assigning a fresh state also empties both modules, so the program's resources must be loaded
    // after it. The state object itself stays put, and module pointers handed out earlier keep
    // their address.
    state = SystemState();
    LoadProgramResources(state.program);
    ResetDisplay();
    ResetWindows();
    ResetStore();
    ResetWave();
}

const std::vector<ReportRecord>& Reports() {
    return State().reports;
}
void ClearReports() {
    State().reports.clear();
}
void SetReportAnswer(int result) {
    State().reportAnswer = result;
}

platform::Module* TestModule() {
    return &State().test;
}

void SetString(platform::Module* module, uint32_t id, const std::string& text) {
    module->strings[id] = text;
}

void AddResource(platform::Module* module, uint32_t id, const char* type,
                 std::vector<uint8_t> bytes) {
    module->byId[{id, type}] = std::move(bytes);
}

void AddNamedResource(platform::Module* module, const char* name, const char* type,
                      std::vector<uint8_t> bytes) {
    module->byName[{name, type}] = std::move(bytes);
}

void FailAllocation(int n) {
    State().failAllocationAt = n;
    // Zero calls off both kinds of allocation failure, including one that has already latched.
    if (n == 0) {
        State().failAllocationFrom = 0;
        State().failingAll = false;
    }
}

void FailAllocationsFrom(int n) {
    State().failAllocationFrom = n;
}
void FailNextLock() {
    State().failNextLock = true;
}
int64_t LiveBlocks() {
    return State().liveBlocks;
}
int64_t AllocationCount() {
    return State().allocations;
}

void FailDiskRead(int n) {
    State().failDiskReadAt = n;
}
void FailDiskSeek(int n) {
    State().failDiskSeekAt = n;
}
void FailNextSection() {
    State().failNextSection = true;
}
void FailNextMemoryContext() {
    State().failNextMemoryContext = true;
}

void AdvanceClock(uint32_t milliseconds) {
    State().clock += milliseconds;
    // The wave device gets the same step as the clock, so buffers finish in virtual time.
    WaveClockAdvanced(milliseconds);
}
void SetClock(uint32_t milliseconds) {
    // Sets the time without playing any sound; only AdvanceClock and SleepFor move the wave
    // device.
    State().clock = milliseconds;
}
void SetCalendarSeconds(uint32_t seconds) {
    State().calendarSeconds = seconds;
}

}  // namespace headless

namespace native {

bool Fails(Failure what) {
    headless::SystemState& state = headless::State();
    switch (what) {
        case Failure::DiskRead:
            return headless::CountDown(state.failDiskReadAt);
        case Failure::DiskSeek:
            return headless::CountDown(state.failDiskSeekAt);
        case Failure::Section:
            // The exchange reads the flag and clears it in one step, so one request fails one
            // call.
            return std::exchange(state.failNextSection, false);
        case Failure::MemoryContext:
            return std::exchange(state.failNextMemoryContext, false);
    }
    return false;
}

}  // namespace native

namespace platform {

using headless::Fill;
using headless::State;

int ShowReport(const char* caption, const char* text, uint32_t icon) {
    // Null becomes an empty string, since a std::string must not be built from a null pointer.
    State().reports.push_back({caption ? caption : "", text ? text : "", icon});
    return State().reportAnswer;
}

int LoadStringResource(Module* module, uint32_t id, char* buffer, int capacity) {
    if (module == nullptr || buffer == nullptr || capacity <= 0) {
        return 0;
    }
    auto found = module->strings.find(id);
    if (found == module->strings.end() || found->second.empty()) {
        buffer[0] = '\0';
        return 0;
    }
    // One place is kept for the terminator: "hello" with a capacity of 4 is cut to "hel" and 3 is
    // returned.
    size_t length = std::min(found->second.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, found->second.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

Module* ProgramModule() {
    return &State().program;
}

bool FindResourceById(Module* module, uint32_t id, const char* type, ResourceBytes* out) {
    if (module == nullptr || type == nullptr) {
        return false;
    }
    auto found = module->byId.find({id, type});
    // A missing resource goes to Fill as null, so not found and a null out give the same false.
    return Fill(found == module->byId.end() ? nullptr : &found->second, out);
}

bool FindResourceByName(Module* module, const char* name, const char* type, ResourceBytes* out) {
    if (module == nullptr || name == nullptr || type == nullptr) {
        return false;
    }
    auto found = module->byName.find({name, type});
    return Fill(found == module->byName.end() ? nullptr : &found->second, out);
}

MemoryBlock* AllocateBlock(size_t bytes) {
    auto& state = State();
    ++state.allocations;
    // Both counters are stepped on each call before either result is used, so a single failure
    // does not delay the lasting one. The call was already counted in allocations, even if it
    // fails.
    bool failOnce = headless::CountDown(state.failAllocationAt);
    if (headless::CountDown(state.failAllocationFrom)) {
        state.failingAll = true;
    }
    if (failOnce || state.failingAll) {
        return nullptr;
    }
    auto* block = new MemoryBlock;
    // An empty request still gets one byte, so LockBlock has a real address to return. The
    // contents start as zeros.
    block->bytes.assign(bytes == 0 ? 1 : bytes, 0);
    ++state.liveBlocks;
    return block;
}

void* LockBlock(MemoryBlock* block) {
    if (block == nullptr) {
        return nullptr;
    }
    // The switch is spent by the first lock of a real block; a null block returns earlier and
    // leaves it armed.
    if (State().failNextLock) {
        State().failNextLock = false;
        return nullptr;
    }
    ++block->locks;
    return block->bytes.data();
}

void UnlockBlock(MemoryBlock* block) {
    // Surplus unlocks are ignored, so the count cannot fall below zero.
    if (block != nullptr && block->locks > 0) {
        --block->locks;
    }
}

void FreeBlock(MemoryBlock* block) {
    if (block != nullptr) {
        --State().liveBlocks;
        delete block;
    }
}

uint32_t MediaTime() {
    // The same counter as TickCount, so the two clocks agree at all times.
    return State().clock;
}
uint32_t TickCount() {
    return State().clock;
}
void SleepFor(uint32_t milliseconds) {
    // Returns at once: sleeping only moves the virtual clock and lets the wave device play for
    // that long.
    State().clock += milliseconds;
    headless::WaveClockAdvanced(milliseconds);
}
uint32_t CalendarSeconds() {
    return State().calendarSeconds;
}

}  // namespace platform
