// The saver's full-screen scene on the headless backend, as the benchmarks and the soak run
// drive it: one Tick per step, the virtual clock moved on by the saver's 30 ms pacing.
#pragma once

#include <memory>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "saver/scene.h"
#include "saver/settings_store.h"

struct SceneSettings {
    int width = 1920;
    int height = 1080;
    int32_t large = 10;
    int32_t small = 20;
    int32_t animate = 0;
    uint32_t seed = 1;
    int scale = 0;  // SceneHost::stageScale: 0 chooses from the desktop, as the saver does
};

class SceneRun {
  public:
    // False when the scene could not be built.
    bool Start(const SceneSettings& settings) {
        headless::Reset();
        headless::SetDisplay(headless::DisplayKind::TrueColor, settings.width, settings.height);
        headless::SetCalendarSeconds(settings.seed);
        SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
        SettingsStore::WriteInt(kSettingLargeCount, settings.large);
        SettingsStore::WriteInt(kSettingSmallCount, settings.small);
        SettingsStore::WriteInt(kSettingAnimateColor, settings.animate);
        platform::Module* module = platform::ProgramModule();
        SceneHost host;
        host.stageScale = settings.scale;
        scene = std::make_unique<Scene>(host);
        current = scene.get();
        currentModule = module;
        platform::RegisterWindowClass(module, "WindowsScreenSaverClass", Procedure);
        window = platform::CreateAppWindow(module, "WindowsScreenSaverClass", "Screen Saver",
                                           platform::kStylePopup | platform::kStyleVisible,
                                           platform::kExStyleTopmost, 0, 0, settings.width,
                                           settings.height, nullptr);
        return window != nullptr && scene->IsRunning();
    }

    void Step() {
        headless::AdvanceClock(30);
        scene->Tick(window);
    }

    int Scale() const { return scene->StageScale(); }

    // The next step turns the hue (when animation is on).
    bool PaletteStepNext() const { return scene->FullScreenSteps() % 6 == 0; }

    void Stop() {
        if (scene) {
            scene->TearDown();
        }
        platform::DestroyAppWindow(window);
        window = nullptr;
        current = nullptr;
        currentModule = nullptr;
        scene.reset();
    }

    ~SceneRun() { Stop(); }

  private:
    static intptr_t Procedure(platform::Window* w, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) {
        if (current == nullptr) {
            return platform::DefaultWindowProcedure(w, message, wParam, lParam);
        }
        if (message == platform::kMsgCreate) {
            current->Start(w, currentModule, SettingsStore::ReadAll());
        }
        return current->SceneWindowProc(w, message, wParam, lParam);
    }

    static inline Scene* current = nullptr;
    static inline platform::Module* currentModule = nullptr;
    std::unique_ptr<Scene> scene;
    platform::Window* window = nullptr;
};
