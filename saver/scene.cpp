#include "saver/scene.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/bitmap.h"
#include "core/object.h"
#include "images/flic.h"
#include "images/image_bitmap.h"
#include "images/kept_frames.h"
#include "stage/director.h"
#include "stage/sprite_image.h"

namespace {

// The display is palette-based when it has 256 or 16 palette entries (or, without a
// palette, colours).
bool IsPaletteDevice() {
    const platform::DisplayCaps caps = platform::GetDisplayCaps();
    int32_t count = caps.numColors;
    if (caps.hasPalette) {
        const int bits = caps.bitsPerPixel;
        // 8 bits give 256 and 4 bits give 16, the two accepted counts, while 5 bits give 32 and
        // fail. Depths outside 1 to 8 count as 0, which also keeps the shift in range.
        count = bits >= 1 && bits <= 8 ? 1 << bits : 0;
    }
    return count == 256 || count == 16;
}

// One of the sprite animations from the program's resources. The image reads the resource in
// place; the bytes stay valid while the module is loaded.
mImageFlic* LoadSpriteImage(platform::Module* module, uint32_t id) {
    platform::ResourceBytes bytes{nullptr, 0};
    if (!platform::FindResourceById(module, id, kSpriteResourceType, &bytes) ||
        bytes.data == nullptr || bytes.size > static_cast<uint32_t>(INT32_MAX)) {
        char detail[32];
        std::snprintf(detail, sizeof detail, "%s %u", kSpriteResourceType, id);
        ReportFailure(kSeverityError, kClassImageFlic, kErrorFileOpen, detail);
        return nullptr;
    }
    auto* image = new (std::nothrow) mImageFlic();
    if (image == nullptr) {
        ReportFailure(kSeverityError, kClassImageFlic, kErrorOutOfMemory, nullptr);
        return nullptr;
    }
    image->OpenMemory(bytes.data, static_cast<int32_t>(bytes.size));
    return image;
}

// The kind's built-in animation at the stage's scale, every frame decoded once and kept, so
// that its sprites each show a frame of their own; the program's own resource is its source.
mImageBitmap* LoadKindAnimation(platform::Module* module, SpriteKind kind, int scale) {
    mImageFlic* source = LoadSpriteImage(module, SpriteResource(kind, scale));
    if (source == nullptr) {
        return nullptr;
    }
    mImageBitmap* kept = KeepFrames(*source);
    delete source;
    return kept;
}

// The kind's animation as the art shows it (its frames are kept already, fitted into the box
// of the scale), else the built-in one.
mImage* LoadShownAnimation(platform::Module* module, const SpriteArt& art, SpriteKind kind,
                           int scale) {
    if (art.Colors() != nullptr) {
        return art.NewAnimation(kind);
    }
    return LoadKindAnimation(module, kind, scale);
}

// An image no sprite took (its sprites could not be made) has no holder to destroy it.
void DropIfUnused(mImage* image) {
    if (image != nullptr && image->useCount == 0) {
        delete image;
    }
}

int32_t Truncated(double value) {
    return static_cast<int32_t>(value);
}

// The animations' own colours: all four share one palette, so the large sprite's animation
// gives it whether or not a sprite shows it. False, quietly, without that animation: the
// sprites report it when they need it.
bool ReadAnimationColors(platform::Module* module, ColorEntry colors[kColorTableSize]) {
    platform::ResourceBytes bytes{nullptr, 0};
    if (!platform::FindResourceById(module, kLargeSpriteResource, kSpriteResourceType, &bytes) ||
        bytes.data == nullptr || bytes.size > static_cast<uint32_t>(INT32_MAX)) {
        return false;
    }
    auto* image = new (std::nothrow) mImageFlic();
    if (image == nullptr) {
        return false;
    }
    image->OpenMemory(bytes.data, static_cast<int32_t>(bytes.size));
    const bool read = image->Open() && image->frameInfo.palette != nullptr;
    if (read) {
        std::memcpy(colors, image->frameInfo.palette, sizeof(ColorEntry) * kColorTableSize);
    }
    delete image;
    return read;
}

// An 8-bit bitmap that got its storage and colour table at the asked size.
bool HasSize(const mBitmap& bitmap, int32_t width, int32_t height) {
    const BitmapFormat& f = bitmap.format;
    return f.width == width && f.height == height && f.bitsPerPixel == 8 && f.pixels != nullptr &&
           f.colorTable != nullptr;
}

}  // namespace

Scene::Scene(const SceneHost& sceneHost) : host(sceneHost) {}

Scene::~Scene() {
    TearDown();
}

// ---- Set-up and tear-down -------------------------------------------------------------------

void Scene::Start(platform::Window* sceneWindow, platform::Module* programModule,
                  const SaverSettings& settings) {
    RegisterRenderWindowClass(programModule);
    saverWindow = sceneWindow;
    SetUp(sceneWindow, programModule, settings);
    platform::PostWindowMessage(sceneWindow, kDriveMessage, kDriveWParam, kDriveLParam);
}

void Scene::SetUp(platform::Window* sceneWindow, platform::Module* programModule,
                  const SaverSettings& settings) {
    // A rebuild without a tear-down must not leak the old stage.
    TearDown();
    ++builds;
    TakeSettings(settings);
    module = programModule;
    paletteDevice = IsPaletteDevice();
    scale = StageScaleFor(host.stageScale);
    window = sceneWindow;
    stopped = false;
    EmptySlots();
    const uint32_t seed = host.randomSeed();
    StartRandom(seed);

    Take(Measure());
    // Allocation failures end the set-up at once or mark it failed: a scene never runs with
    // a missing or unusable stage. Only the preview path samples into an off-screen bitmap;
    // the full screen shows the stage itself.
    bool failed = !fullScreen && !BuildOffscreen();
    // From the animation itself (or chosen for the files shown): the stage holds its colours
    // only once a sprite joined it, and a scene may have none.
    art.Prepare(module, Source(SpriteKind::Large), Source(SpriteKind::Small));
    ColorEntry pictureColors[kColorTableSize];
    bool ownColors = art.Colors() != nullptr;
    if (ownColors) {
        std::memcpy(pictureColors, art.Colors(), sizeof pictureColors);
    } else {
        ownColors = ReadAnimationColors(module, pictureColors);
    }
    if (!BuildStageWindow()) {
        return;
    }
    failed = !BuildSprites(seed) || failed;
    colors.InitColors(ownColors ? pictureColors : director->GetColorTable(), settings.animateColor,
                      settings.shiftColor, settings.hue, director);
    if (!fullScreen) {
        failed = !PreparePresentation() || failed;
    }
    if (failed) {
        TearDown();
    }
    // A new scene steps at its first drive message.
    lastTickTime = platform::TickCount() - kStepInterval;
}

void Scene::TakeSettings(const SaverSettings& settings) {
    counts = SpriteCounts{settings.nLarge, settings.nSmall};
    largeFile = settings.largeFile;
    smallFile = settings.smallFile;
    speed = LimitSceneSpeed(settings.speed);
    colors.animate = settings.animateColor;
    colors.shift = settings.shiftColor;
    colors.hue = settings.hue;
}

SpriteSource Scene::Source(SpriteKind kind) const {
    // The box is the built-in animation's at the stage's scale.
    if (kind == SpriteKind::Large) {
        return SpriteSource{SpriteResource(kind, scale), kLargeStillResource, largeFile};
    }
    return SpriteSource{SpriteResource(kind, scale), kSmallStillResource, smallFile};
}

Scene::Extent Scene::Measure() const {
    int width = 0;
    int height = 0;
    platform::GetClientSize(window, &width, &height);
    Extent extent{width, height, 0, 0, false};
    if (host.stageFollowsWindow && width > 0 && height > 0) {
        extent.stageWidth = width;
        extent.stageHeight = height;
    } else {
        platform::GetDesktopSize(&extent.stageWidth, &extent.stageHeight);
    }
    extent.fullScreen = extent.stageWidth == width && extent.stageHeight == height;
    return extent;
}

void Scene::Take(const Extent& extent) {
    clientWidth = extent.clientWidth;
    clientHeight = extent.clientHeight;
    stageWidth = extent.stageWidth;
    stageHeight = extent.stageHeight;
    fullScreen = extent.fullScreen;
}

// The window-sized picture the preview samples the stage into; in section form, so the
// changed areas go to the window by block transfers.
bool Scene::BuildOffscreen() {
    delete offscreen;
    offscreen = new (std::nothrow) mBitmap();
    if (offscreen == nullptr) {
        ReportFailure(kSeverityError, kClassBitmap, kErrorOutOfMemory, nullptr);
        return false;
    }
    // A bitmap without its storage has reported it and fallen back to the empty state.
    return clientWidth > 0 && clientHeight > 0 &&
           offscreen->CreateSection(clientWidth, clientHeight, 8) &&
           HasSize(*offscreen, clientWidth, clientHeight);
}

// The director over the scene window (full screen) or over a hidden render window of the
// stage's size (preview path), with the stage palette on a palette device. False when there
// is no usable stage: reported, and the scene torn down.
bool Scene::BuildStageWindow() {
    platform::Window* stageWindow = window;
    if (!fullScreen) {
        if (!preview.CreateRenderWindow(module, stageWidth, stageHeight, saverWindow)) {
            platform::ShowMessageBox(window, kRenderWindowErrorText, kRenderWindowErrorCaption,
                                     platform::kBoxOk);
            TearDown();
            return false;
        }
        stageWindow = preview.renderWindow;
    }
    if (!BuildStage(stageWindow)) {
        TearDown();
        return false;
    }
    if (paletteDevice) {
        paletteHandle = director->GetPaletteHandle();
        if (paletteHandle == nullptr) {
            TearDown();
            return false;
        }
    }
    return true;
}

bool Scene::BuildStage(platform::Window* stageWindow) {
    director = new (std::nothrow) mDirector(stageWindow, kInitialRectCapacity);
    if (director == nullptr) {
        ReportFailure(kSeverityError, kClassDirector, kErrorOutOfMemory, nullptr);
        return false;
    }
    UseFrameworkModule(module);
    director->SetRectCapacity(kStageRectCapacity);
    // A director without its frame buffer (it falls back to the empty 1 x 1 state) or its
    // rectangle list has reported the failure; nothing could be drawn or presented with it.
    return HasSize(*director, stageWidth, stageHeight) &&
           director->RectCapacity() == kStageRectCapacity;
}

bool Scene::BuildSprites(uint32_t seed) {
    const std::vector<PlannedSprite> plan = PlanSprites(counts.nLarge, counts.nSmall);
    mImage* small = nullptr;
    mImage* large = nullptr;
    bool built = true;
    if (counts.nSmall >= 1) {
        small = LoadShownAnimation(module, art, SpriteKind::Small, scale);
        built = small != nullptr;
    }
    if (built && counts.nLarge >= 1) {
        large = LoadShownAnimation(module, art, SpriteKind::Large, scale);
        built = large != nullptr;
    }
    int spawned[2] = {0, 0};  // of each kind so far: large, small
    for (size_t i = 0; built && i < plan.size(); ++i) {
        const SpriteKind kind = plan[i].kind;
        const int k = kind == SpriteKind::Large ? 0 : 1;
        mImage* image = k == 0 ? large : small;
        const int32_t start =
            StartingFrame(seed, kind, spawned[k]++, k == 0 ? counts.nLarge : counts.nSmall,
                          image->imageInfo.frameCount);
        built = SpawnSprite(image, plan[i].slot, plan[i].slot, start);
    }
    DropIfUnused(small);
    DropIfUnused(large);
    return built;
}

bool Scene::SpawnSprite(mImage* image, int slotIndex, int32_t depth, int32_t startFrame) {
    if (image == nullptr || slotIndex < 0 || slotIndex >= kSlotCount) {
        return false;
    }
    auto* sprite = new (std::nothrow) mSpriteImage();
    if (sprite == nullptr) {
        ReportFailure(kSeverityError, kClassSpriteImage, kErrorOutOfMemory, nullptr);
        return false;
    }
    SpriteSlot& slot = slots[slotIndex];
    slot.sprite = sprite;
    sprite->SetImage(image);
    sprite->frame = startFrame;
    image->SetRemap(false);
    image->SetTransparent(true);
    const int32_t w = image->frameInfo.width;
    const int32_t h = image->frameInfo.height;
    sprite->SetOrigin(w / 2, h / 2);
    PlaceNew(slot, stageWidth, stageHeight);
    sprite->SetPosition(Truncated(slot.x), Truncated(slot.y), depth);
    director->AddRenderer(sprite);
    return true;
}

bool Scene::PreparePresentation() {
    const ColorEntry* stageColors = director->GetColorTable();
    if (offscreen == nullptr || stageColors == nullptr ||
        !HasSize(*offscreen, clientWidth, clientHeight)) {
        return false;
    }
    offscreen->SetColorTable(stageColors, 0, kColorTableSize);
    // The stage must be the render window's size (a render window smaller than asked would
    // not be).
    const BitmapFormat& stage = director->format;
    if (stage.width != preview.sourceWidth || stage.height != preview.sourceHeight) {
        return false;
    }
    preview.SetPicture(director, offscreen);
    return preview.HasPicture();
}

// The preview window's client area changed: a picture of the new size, sampled whole.
void Scene::FitPicture() {
    if (director == nullptr || !BuildOffscreen() || !PreparePresentation()) {
        TearDown();
    }
}

template <typename Move>
void Scene::MoveSprites(Move move) {
    for (SpriteSlot& slot : slots) {
        mSpriteImage* sprite = slot.sprite;
        if (sprite == nullptr || sprite->GetImage() == nullptr) {
            continue;
        }
        const int32_t w = sprite->GetImage()->frameInfo.width;
        const int32_t h = sprite->GetImage()->frameInfo.height;
        move(slot, w, h);
        // Its image's top-left corner where the slot says; its depth stays.
        sprite->SetPosition(Truncated(slot.x) + w / 2, Truncated(slot.y) + h / 2, -1);
    }
}

// A stage of the new size takes over the sprites of the old one: the same sprites with their
// images, frames, depths and motion, each held inside the new bounds, in the same colours.
void Scene::MoveSpritesToNewStage() {
    for (const SpriteSlot& slot : slots) {
        if (slot.sprite != nullptr) {
            director->RemoveRenderer(slot.sprite);
        }
    }
    // The images still name the old stage as their target; it goes now.
    for (const SpriteSlot& slot : slots) {
        if (slot.sprite != nullptr && slot.sprite->GetImage() != nullptr) {
            slot.sprite->GetImage()->SetTarget(nullptr);
        }
    }
    DropStage();
    bool failed = !fullScreen && !BuildOffscreen();
    if (!BuildStageWindow()) {
        return;
    }
    MoveSprites([this](SpriteSlot& slot, int32_t w, int32_t h) {
        HoldInside(slot, w, h, stageWidth, stageHeight);
    });
    for (const SpriteSlot& slot : slots) {
        if (slot.sprite != nullptr) {
            director->AddRenderer(slot.sprite);
        }
    }
    colors.Recolor(director, offscreen);
    if (!fullScreen) {
        failed = !PreparePresentation() || failed;
    }
    if (failed) {
        TearDown();
    }
}

void Scene::TearDown() {
    stopped = true;
    for (SpriteSlot& slot : slots) {
        if (slot.sprite != nullptr) {
            if (director != nullptr) {
                director->RemoveRenderer(slot.sprite);
            }
            delete slot.sprite;
            slot.sprite = nullptr;
        }
    }
    DropStage();
}

// Everything but the sprites: the director, the picture and the render window.
void Scene::DropStage() {
    delete director;
    director = nullptr;
    paletteHandle = nullptr;
    delete offscreen;
    offscreen = nullptr;
    preview.DestroyRenderWindow();
}

void Scene::EmptySlots() {
    for (SpriteSlot& slot : slots) {
        slot = SpriteSlot();
    }
}

// ---- Running --------------------------------------------------------------------------------

void Scene::Pace(platform::Window* driver) {
    // The busy flag keeps a call that arrives while a step is under way from starting a second
    // step inside it.
    if (paceBusy || stopped) {
        return;
    }
    paceBusy = true;
    // Unsigned, so a tick count that wrapped past 2^32 still gives the right interval.
    const uint32_t elapsed = platform::TickCount() - lastTickTime;
    if (elapsed < kStepInterval) {
        // Coming early costs a wait but makes no step: after 5 ms it sleeps for the remaining
        // kStepInterval - 5 and returns, and the step falls to a later call.
        platform::SleepFor(kStepInterval - elapsed);
    } else {
        // Taken before the step, so the time spent drawing counts towards the next interval
        // instead of being added to it.
        lastTickTime = platform::TickCount();
        Tick(driver);
    }
    paceBusy = false;
}

void Scene::Tick(platform::Window* driver) {
    if (director == nullptr) {
        return;
    }
    uint32_t& counter = fullScreen ? fullTickCount : previewTickCount;
    if (counter % kHueStepEvery == 0) {
        colors.HueStep(director, offscreen, dialogMode);
    }
    ++counter;

    // At scale 2 a step is twice as long, so a sprite crosses the screen in the same time.
    MoveSprites([this](SpriteSlot& slot, int32_t w, int32_t h) {
        MoveSlot(slot, w, h, stageWidth, stageHeight, speed * scale);
    });
    if (fullScreen) {
        director->Update();
        return;
    }
    // The preview samples what was composed into its window-sized picture; the hidden render
    // window shows nobody anything, so nothing is copied there.
    director->Tick();
    director->CheckHits();
    director->Compose();
    preview.SampleChanged();
    director->DiscardChanges();
    platform::SendWindowMessage(driver, platform::kMsgPaint, 0, kPresentLParam);
}

void Scene::PresentPreview(platform::Window* target) {
    if (stopped || fullScreen) {
        return;
    }
    preview.Present(target, paletteDevice ? paletteHandle : nullptr);
}

void Scene::RepaintPreview(platform::Window* target) {
    preview.PresentWholeNext();
    PresentPreview(target);
}

void Scene::Resize() {
    if (stopped || window == nullptr) {
        return;
    }
    const Extent now = Measure();
    if (now.clientWidth <= 0 || now.clientHeight <= 0) {
        // Minimised or not yet laid out: nothing to follow until it has a size again.
        return;
    }
    const bool newStage = now.stageWidth != stageWidth || now.stageHeight != stageHeight ||
                          now.fullScreen != fullScreen;
    const bool newPicture = now.clientWidth != clientWidth || now.clientHeight != clientHeight;
    Take(now);
    if (newStage) {
        MoveSpritesToNewStage();
    } else if (!fullScreen && newPicture) {
        FitPicture();
    }
}

// ---- The settings dialog's share --------------------------------------------------------

void Scene::EnterDialogMode(mDirector* pictureStage1, mDirector* pictureStage2,
                            const HueDisplay& hueDisplay) {
    dialogMode = true;
    colors.dialogStages[0] = pictureStage1;
    colors.dialogStages[1] = pictureStage2;
    colors.hueDisplay = hueDisplay;
}

void Scene::LeaveDialogMode() {
    TearDown();
    colors.dialogStages[0] = nullptr;
    colors.dialogStages[1] = nullptr;
    colors.hueDisplay = HueDisplay();
    dialogMode = false;
}

SaverSettings Scene::Settings() const {
    SaverSettings settings;
    settings.nLarge = counts.nLarge;
    settings.nSmall = counts.nSmall;
    settings.speed = speed;
    settings.animateColor = colors.animate;
    settings.shiftColor = colors.shift;
    settings.hue = colors.hue;
    settings.largeFile = largeFile;
    settings.smallFile = smallFile;
    return settings;
}

bool Scene::ChooseSpriteFile(SpriteKind kind, const std::string& file, std::string* reason) {
    SpriteSource large = Source(SpriteKind::Large);
    SpriteSource small = Source(SpriteKind::Small);
    (kind == SpriteKind::Large ? large : small).file = file;
    // Read before anything changes, so a file that cannot be shown leaves all as it was.
    SpriteArt candidate;
    candidate.Prepare(module, large, small);
    if (!file.empty() && !candidate.Problem(kind).empty()) {
        *reason = candidate.Problem(kind);
        return false;
    }
    art = std::move(candidate);
    (kind == SpriteKind::Large ? largeFile : smallFile) = file;
    return true;
}

void Scene::SetSpeed(int32_t newSpeed) {
    speed = LimitSceneSpeed(newSpeed);
}

void Scene::SetAnimate(bool animate) {
    colors.animate = animate;
}

void Scene::SetHue(int32_t hue) {
    colors.hue = LimitHue(hue);
}

void Scene::SetShift(bool shift) {
    colors.shift = shift;
    Recolor();
}

void Scene::Recolor() {
    colors.Recolor(director, offscreen);
}

// ---- Messages -------------------------------------------------------------------------------

intptr_t Scene::SceneWindowProc(platform::Window* sceneWindow, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) {
    dialogMode = false;
    switch (message) {
        case platform::kMsgClose:
            OnClose();
            break;
        case platform::kMsgDestroy:
            TearDown();
            break;
        case platform::kMsgPaint:
            // System paint requests present nothing themselves; the next step presents the
            // whole picture.
            if (!fullScreen && lParam == kPresentLParam) {
                PresentPreview(sceneWindow);
            } else if (!fullScreen) {
                preview.PresentWholeNext();
            }
            break;
        case platform::kMsgSize:
        case platform::kMsgDisplayChange:
            Resize();
            break;
        case kDriveMessage:
            OnDrive(sceneWindow);
            break;
        default:
            break;
    }
    return host.defaultHandler(sceneWindow, message, wParam, lParam);
}

void Scene::OnClose() {
    TearDown();
    // The next run continues the colour cycle where this one stopped.
    SettingsStore::WriteInt(kSettingHue, colors.hue);
}

void Scene::OnDrive(platform::Window* sceneWindow) {
    const DriveGuard guard(*this);
    // The loop below may dispatch another drive message into this method; it returns here without
    // posting, so the outer call keeps a single chain going.
    if (!guard.Held()) {
        return;
    }
    // Only the scene window's own messages; a stopped scene drops what it finds.
    platform::Message pending{};
    while (platform::PeekWindowMessage(&pending, sceneWindow, true)) {
        if (stopped) {
            break;
        }
        platform::DispatchWindowMessage(&pending);
    }
    // A message dispatched above may have closed the window, so the flag is tested again before
    // the step and once more before reposting.
    if (!stopped) {
        Pace(sceneWindow);
    }
    if (stopped) {
        platform::PostQuit(0);
    } else {
        platform::PostWindowMessage(sceneWindow, kDriveMessage, kDriveWParam, kDriveLParam);
    }
}
