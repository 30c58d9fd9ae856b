#include "saver/sprite_art.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "core/bitmap.h"
#include "core/object.h"
#include "images/flic.h"
#include "images/image_bitmap.h"
#include "saver/color_chooser.h"
#include "saver/sprite_frames.h"

namespace {

constexpr const char* kResourceType = "FLIC";
// How much a kind's still picture weighs in the choice of colours beside its animation.
constexpr double kStillShare = 0.1;
// The most a frame bitmap may be on a side (the bitmap's own limit).
constexpr int32_t kMostBitmapSide = 32768;

// A built-in animation, read in place from the module's resources; null without it.
bool OpenResource(platform::Module* module, uint32_t id, mImageFlic* image) {
    platform::ResourceBytes bytes{nullptr, 0};
    if (!platform::FindResourceById(module, id, kResourceType, &bytes) || bytes.data == nullptr ||
        bytes.size > static_cast<uint32_t>(INT32_MAX)) {
        return false;
    }
    return image->OpenMemory(bytes.data, static_cast<int32_t>(bytes.size)) && image->Open();
}

// The size of a built-in animation's frames: the box of its kind. 0 x 0 without it.
BoxSize BuiltInSize(platform::Module* module, uint32_t id) {
    const ReportCatcher quiet;
    mImageFlic image;
    if (!OpenResource(module, id, &image)) {
        return BoxSize{0, 0};
    }
    return BoxSize{image.frameInfo.width, image.frameInfo.height};
}

// Every frame of a built-in animation at its own size, for a scene that shows it beside a
// chosen file and so in chosen colours.
bool ReadBuiltIn(platform::Module* module, uint32_t id, SpriteFrames* frames) {
    const ReportCatcher quiet;
    mImageFlic image;
    if (!OpenResource(module, id, &image)) {
        return false;
    }
    const BoxSize own{image.frameInfo.width, image.frameInfo.height};
    std::string reason;
    return ReadSpriteFrames(image, own, own, quiet, frames, &reason);
}

// Each kind's pixels weigh `share` in all, so a small sprite's colours count as much as a
// large one's.
void AddColors(const std::vector<TruePicture>& pictures, double share, ColorChooser* chooser) {
    size_t shown = 0;
    for (const TruePicture& picture : pictures) {
        for (uint32_t pixel : picture.pixels) {
            shown += pixel != 0 ? 1 : 0;
        }
    }
    if (shown == 0) {
        return;
    }
    const double weight = share / static_cast<double>(shown);
    for (const TruePicture& picture : pictures) {
        for (uint32_t pixel : picture.pixels) {
            if (pixel != 0) {
                chooser->Add(pixel & 0xFFFFFFu, weight);
            }
        }
    }
}

}  // namespace

SpriteArt::SpriteArt(SpriteArt&& other) noexcept {
    *this = std::move(other);
}

SpriteArt& SpriteArt::operator=(SpriteArt&& other) noexcept {
    if (this != &other) {
        Release();
        std::swap(preparedModule, other.preparedModule);
        std::swap(prepared, other.prepared);
        std::swap(made, other.made);
        std::swap(kinds, other.kinds);
        std::swap(colors, other.colors);
    }
    return *this;
}

SpriteArt::~SpriteArt() {
    Release();
}

bool SpriteArt::Matches(platform::Module* module, const SpriteSource& large,
                        const SpriteSource& small) const {
    const auto same = [](const SpriteSource& a, const SpriteSource& b) {
        return a.animationResource == b.animationResource && a.stillResource == b.stillResource &&
               a.file == b.file;
    };
    return prepared && module == preparedModule && same(kinds[0].source, large) &&
           same(kinds[1].source, small);
}

void SpriteArt::Prepare(platform::Module* module, const SpriteSource& large,
                        const SpriteSource& small) {
    if (Matches(module, large, small)) {
        return;
    }
    Release();
    prepared = true;
    preparedModule = module;
    kinds[0].source = large;
    kinds[1].source = small;

    std::array<SpriteFrames, 2> read;
    bool anyFile = false;
    for (int i = 0; i < 2; ++i) {
        Kind& kind = kinds[i];
        if (kind.source.file.empty()) {
            continue;
        }
        const BoxSize box = BuiltInSize(module, kind.source.animationResource);
        const BoxSize stillBox = BuiltInSize(module, kind.source.stillResource);
        if (box.width == 0) {
            kind.problem = "the built-in sprite that gives its size is missing";
            continue;
        }
        kind.fromFile = ReadSpriteFile(kind.source.file, box, stillBox, &read[i], &kind.problem);
        anyFile = anyFile || kind.fromFile;
    }
    if (!anyFile) {
        return;  // both built-in, in their own colours
    }
    // A kind that keeps its built-in animation takes the chosen colours too.
    for (int i = 0; i < 2; ++i) {
        Kind& kind = kinds[i];
        if (kind.fromFile) {
            continue;
        }
        if (!ReadBuiltIn(module, kind.source.animationResource, &read[i])) {
            GiveUp("the built-in animation to show beside it cannot be read");
            return;
        }
        // Without its still picture the dialog shows none for the kind.
        SpriteFrames still;
        read[i].still = ReadBuiltIn(module, kind.source.stillResource, &still)
                            ? still.frames.front()
                            : TruePicture();
    }

    // The stills show only in the settings dialog, so their colours count for less.
    ColorChooser chooser;
    for (const SpriteFrames& frames : read) {
        AddColors(frames.frames, 1.0, &chooser);
        AddColors({frames.still}, kStillShare, &chooser);
    }
    const std::vector<Rgb> chosen = chooser.Choose(kLastArtColor - kArtBlack);
    colors.fill(ColorEntry{0, 0, 0, 0});
    for (size_t i = 0; i < chosen.size(); ++i) {
        colors[kArtBlack + 1 + i] = EntryOf(chosen[i]);
    }
    NearestColors nearest(colors.data(), kFirstArtColor, kLastArtColor);

    // Pixels are indices into the chosen colours; 0, the key of transparent draws, where none
    // shows. All frames of a kind lie in one bitmap, so a sprite stepping through them hands
    // the stage no new colours.
    const auto pack = [&](const std::vector<TruePicture>& pictures, Frames* frames) {
        int32_t cellWidth = 1;
        int32_t cellHeight = 1;
        for (const TruePicture& p : pictures) {
            cellWidth = std::max(cellWidth, p.width);
            cellHeight = std::max(cellHeight, p.height);
        }
        const auto count = static_cast<int32_t>(pictures.size());
        const auto columns = std::max<int32_t>(
            1, std::min<int32_t>(static_cast<int32_t>(std::ceil(std::sqrt(count))),
                                 kMostBitmapSide / cellWidth));
        const int32_t rows = (count + columns - 1) / columns;
        if (count == 0 || static_cast<int64_t>(rows) * cellHeight > kMostBitmapSide) {
            return false;
        }
        auto* bitmap = new (std::nothrow) mBitmap();
        if (bitmap == nullptr) {
            return false;
        }
        Use(bitmap);
        frames->bitmap = bitmap;
        if (!bitmap->Create(columns * cellWidth, -rows * cellHeight, 8) ||
            bitmap->format.pixels == nullptr || bitmap->format.colorTable == nullptr) {
            return false;
        }
        bitmap->SetColorTable(colors.data(), 0, 256);
        for (int32_t k = 0; k < count; ++k) {
            const TruePicture& p = pictures[static_cast<size_t>(k)];
            const int32_t left = (k % columns) * cellWidth;
            const int32_t top = (k / columns) * cellHeight;
            for (int32_t y = 0; y < p.height; ++y) {
                uint8_t* row =
                    bitmap->format.topRow + static_cast<intptr_t>(top + y) * bitmap->format.rowStep;
                for (int32_t x = 0; x < p.width; ++x) {
                    const uint32_t pixel = p.At(x, y);
                    row[left + x] =
                        pixel == 0 ? 0 : static_cast<uint8_t>(nearest.Find(pixel & 0xFFFFFFu));
                }
            }
            frames->places.push_back(Rect{left, top, left + p.width, top + p.height});
            frames->delays.push_back(p.delay);
        }
        return true;
    };
    bool packed = true;
    for (int i = 0; i < 2; ++i) {
        packed = packed && pack(read[i].frames, &kinds[i].animation) &&
                 (read[i].still.width == 0 || pack({read[i].still}, &kinds[i].still));
    }
    if (!packed) {
        GiveUp("there is not enough memory for its pictures");
        return;
    }
    made = true;
}

void SpriteArt::GiveUp(const char* reason) {
    for (Kind& kind : kinds) {
        ReleaseFrames(kind.animation);
        ReleaseFrames(kind.still);
        if (kind.fromFile) {
            kind.problem = reason;
            kind.fromFile = false;
        }
    }
    made = false;
}

void SpriteArt::ReleaseFrames(Frames& frames) {
    ::Release(frames.bitmap);
    frames = Frames();
}

void SpriteArt::Release() {
    for (Kind& kind : kinds) {
        ReleaseFrames(kind.animation);
        ReleaseFrames(kind.still);
        kind = Kind();
    }
    made = false;
    prepared = false;
    preparedModule = nullptr;
    colors.fill(ColorEntry{0, 0, 0, 0});
}

const std::string& SpriteArt::ShownFile(SpriteKind kind) const {
    static const std::string none;
    const Kind& shown = kinds[Index(kind)];
    return shown.fromFile ? shown.source.file : none;
}

mImageBitmap* SpriteArt::NewImage(const Frames& frames) {
    if (frames.bitmap == nullptr) {
        return nullptr;
    }
    auto* image = new (std::nothrow) mImageBitmap();
    if (image == nullptr) {
        ReportFailure(kSeverityError, kClassImageBitmap, kErrorOutOfMemory, nullptr);
        return nullptr;
    }
    for (size_t k = 0; k < frames.places.size(); ++k) {
        if (!image->AddFrame(frames.bitmap, &frames.places[k], 0, 0, frames.delays[k], nullptr)) {
            delete image;
            return nullptr;
        }
    }
    image->Open();
    return image;
}

mImageBitmap* SpriteArt::NewAnimation(SpriteKind kind) const {
    return made ? NewImage(kinds[Index(kind)].animation) : nullptr;
}

mImageBitmap* SpriteArt::NewStill(SpriteKind kind) const {
    return made ? NewImage(kinds[Index(kind)].still) : nullptr;
}
