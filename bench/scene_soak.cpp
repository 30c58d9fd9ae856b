// Soak run of the saver's scene: many steps on the virtual clock (1,000,000 steps of 30 ms
// are about 8 hours of saver time), with colour animation on so the palette path runs too.
// Every 100,000 steps it prints the memory blocks and display objects alive and the process's
// resident size; it fails when any of them grows after the first checkpoint. Build it in a
// sanitizer build to have LeakSanitizer check the exit as well:
//
//   cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
//         -DORRELIN_BENCH=ON -DORRELIN_SANITIZE=ON
//   ninja -C build/soak orrelin_scene_soak
//   build/soak/bench/orrelin_scene_soak [steps]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/scene_fixture.h"

namespace {

struct Checkpoint {
    int64_t blocks;
    int displayObjects;
    long residentKiB;
};

long ResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
        }
    }
    std::fclose(status);
    return kib;
}

Checkpoint Measure() {
    headless::DisplayObjects objects = headless::LiveDisplayObjects();
    return {headless::LiveBlocks(),
            objects.sections + objects.palettes + objects.memoryContexts + objects.windowContexts +
                objects.screenContexts,
            ResidentKiB()};
}

}  // namespace

int main(int argc, char** argv) {
    const long steps = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    if (steps <= 0) {
        std::fprintf(stderr, "usage: orrelin_scene_soak [steps]\n");
        return 2;
    }
    SceneSettings settings;
    settings.animate = 1;
    SceneRun run;
    if (!run.Start(settings)) {
        std::fprintf(stderr, "the scene could not be set up\n");
        return 1;
    }
    // Resident size settles once every buffer has been touched; allow it a little slack.
    constexpr long kResidentSlackKiB = 1024;
    Checkpoint first{};
    bool grew = false;
    for (long step = 1; step <= steps; ++step) {
        run.Step();
        if (step % 100000 == 0 || step == steps) {
            Checkpoint now = Measure();
            std::printf("step %ld: %lld blocks, %d display objects, %ld KiB resident\n", step,
                        static_cast<long long>(now.blocks), now.displayObjects, now.residentKiB);
            std::fflush(stdout);
            if (first.residentKiB == 0) {
                first = now;
            } else if (now.blocks > first.blocks || now.displayObjects > first.displayObjects ||
                       now.residentKiB > first.residentKiB + kResidentSlackKiB) {
                grew = true;
            }
        }
    }
    run.Stop();
    const Checkpoint end = Measure();
    std::printf("after tear-down: %lld blocks, %d display objects\n",
                static_cast<long long>(end.blocks), end.displayObjects);
    if (!headless::Reports().empty()) {
        std::printf("reports: %zu, first: %s: %s\n", headless::Reports().size(),
                    headless::Reports()[0].caption.c_str(), headless::Reports()[0].text.c_str());
    }
    const bool ok = !grew && headless::Reports().empty();
    std::printf("%s\n", ok ? "memory stayed flat" : "memory grew or the scene reported");
    return ok ? 0 : 1;
}
