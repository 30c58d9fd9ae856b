// The generated assets, compiled into the headless backend so that its program module can
// serve them as resources (the win32 build takes the same files through its .rc).
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedAsset {
    uint32_t id;          // resource id
    const char* type;     // resource type: "FLIC" or "BITMAP"
    const uint8_t* data;  // static storage, valid for the life of the program
    uint32_t size;
};

// The table of all assets; EmbeddedAssetCount() entries.
const EmbeddedAsset* EmbeddedAssets();
size_t EmbeddedAssetCount();
