#include "assets/embedded_assets.h"

// Defined in the sources that the build converts from the asset files (embed_asset.cmake).
extern const uint8_t kAssetLargeFlc[];
extern const uint32_t kAssetLargeFlcSize;
extern const uint8_t kAssetSmallFlc[];
extern const uint32_t kAssetSmallFlcSize;
extern const uint8_t kAssetLarge2xFlc[];
extern const uint32_t kAssetLarge2xFlcSize;
extern const uint8_t kAssetSmall2xFlc[];
extern const uint32_t kAssetSmall2xFlcSize;
extern const uint8_t kAssetSettingsLargeFlc[];
extern const uint32_t kAssetSettingsLargeFlcSize;
extern const uint8_t kAssetSettingsSmallFlc[];
extern const uint32_t kAssetSettingsSmallFlcSize;
extern const uint8_t kAssetHueBitmap[];
extern const uint32_t kAssetHueBitmapSize;

namespace {

constexpr size_t kAssetCount = 7;

}  // namespace

// Built on first use: the backend reads the table from a static constructor of its own, and
// this way the sizes from the other sources are certainly set by then.
const EmbeddedAsset* EmbeddedAssets() {
    static const EmbeddedAsset assets[kAssetCount] = {
        {116, "FLIC", kAssetLargeFlc, kAssetLargeFlcSize},
        {118, "FLIC", kAssetSmallFlc, kAssetSmallFlcSize},
        {122, "FLIC", kAssetSettingsLargeFlc, kAssetSettingsLargeFlcSize},
        {124, "FLIC", kAssetSettingsSmallFlc, kAssetSettingsSmallFlcSize},
        // A bitmap resource is the BMP file without its 14-byte file header.
        {130, "BITMAP", kAssetHueBitmap, kAssetHueBitmapSize},
        // The sprites at twice their size, for high-DPI screens.
        {216, "FLIC", kAssetLarge2xFlc, kAssetLarge2xFlcSize},
        {218, "FLIC", kAssetSmall2xFlc, kAssetSmall2xFlcSize},
    };
    return assets;
}

size_t EmbeddedAssetCount() {
    return kAssetCount;
}
