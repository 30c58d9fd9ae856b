// PNG output of the tool's commands: a presented window, or an 8-bit bitmap through a palette.
// Builds without the PNG library (the Windows one) write nothing and say so. The writers
// return false with errno set to the reason.
#pragma once

#include <string>

#include "platform/headless/headless.h"
#include "platform/types.h"

class mBitmap;

bool CanWritePng();

// A window's presented picture, as headless::WindowPixels gives it.
bool WriteFramebufferPng(const std::string& path, const headless::Framebuffer& picture);

// Every pixel of an 8-bit bitmap through a 256-entry palette. Written with light compression:
// decoded frames are looked at and compared, not archived. With a transparent index (0 to 255)
// the picture has an alpha channel, 0 at that index's pixels (their colour is kept).
bool WriteBitmapPng(const std::string& path, const mBitmap& bitmap, const ColorEntry* palette,
                    int32_t transparentIndex = -1);
