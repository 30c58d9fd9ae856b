// The Linux program: runs the scene in the window its command line names and ends cleanly
// on SIGTERM or SIGINT (the daemon's way of stopping a hack), releasing the shared memory;
// a server that no longer answers gets two seconds, a second signal ends it at once.
// Under the daemon the hack never exits on input; only --fullscreen follows the saver's
// rules (a key, a button, a pointer move of more than 50 pixels).
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "saver/scene.h"
#include "saver/settings_store.h"
#include "saver/x11/command_line.h"

constexpr char kHackWindowClass[] = "Orrelin";
constexpr int kExitMoveThreshold = 50;  // pixels, horizontal plus vertical distance

// The program's entry: parses the command line, runs the mode, returns the exit code.
int HackMain(int argc, const char* const* argv);
// Runs a parsed command line.
int RunHack(const HackOptions& options);
// The settings a run shows, read once: the settings file under the run's options (only the
// options and the defaults under --root, which reads no file), the counts held as the
// settings dialog holds them (a change reported on stderr, so a count never changes unseen),
// speed and hue held to their ranges. The options must have been applied to the store.
SaverSettings ReadRunSettings();

// One run of the program in one window: the mode's window on the connected display, the
// scene it shows, built with the run's settings, and what the mode decides about input.
// A window resize goes on with the same scene (Scene::Resize); the run writes nothing but
// the hue at its close.
//
// Ownership: the run owns its scene and its state for as long as its window lives; the
// window itself goes with the display (x11::Disconnect), after the run.
class HackRun {
  public:
    HackRun(const HackOptions& options, const SaverSettings& settings);
    HackRun(const HackRun&) = delete;
    HackRun& operator=(const HackRun&) = delete;
    ~HackRun();

    // Opens the mode's window, the scene started in it at its create message. False
    // (reported on stderr) when there is none.
    bool Open();
    // Takes the next message (waiting up to a step's interval for one) and dispatches it;
    // false once the quit message came, its exit code in *exitCode.
    bool Pump(int* exitCode);
    // Closes the window as the user would, so the hue is kept for the next run.
    void Close();

    const Scene& ShownScene() const { return scene; }
    platform::Window* Window() const { return window; }

  private:
    class FpsMeter {
      public:
        void Start(uint32_t now);
        void Stepped(uint32_t now);
        const char* Text() const { return text; }

      private:
        uint32_t since = 0;
        uint64_t cpuSince = 0;
        int steps = 0;
        char text[64] = "";
    };

    // The window class's procedure and the scene's default handling; both find the run
    // through the window.
    static intptr_t WindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam);
    static intptr_t DefaultProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);
    static HackRun* RunOf(platform::Window* window);
    intptr_t OnMessage(platform::Window* window, uint32_t message, uintptr_t wParam,
                       intptr_t lParam);
    void EndOnInput(uint32_t message);
    void RequestClose();
    bool MovedFar() const;
    uint32_t Steps() const;
    void ShowFps();

    HackOptions options;
    SaverSettings settings;
    platform::Module* module = nullptr;
    Scene scene;
    platform::Window* window = nullptr;
    int startX = 0;  // where pointer movement is measured from (full screen)
    int startY = 0;
    bool closing = false;
    FpsMeter fps;
};
