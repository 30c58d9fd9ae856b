#include "images/dcx.h"

#include <cstring>

#include "core/bounded_reader.h"

// How malformed data is handled. A wrong magic number, or a table whose first offset is 0 (no
// pages), is "File type error". A page whose header does not lie inside the data, or is not a
// PCX header, is reported when it is selected; it stays the current page but draws nothing
// (Draw answers -1) until another page is selected.

mImageDCX::mImageDCX() {
    writeRefusal = {kClassImageDCX, false, 0};
    dcxPage = 1;
}

bool mImageDCX::TableRead() const {
    return LoadLE32(pageTable) == kMagic;
}

int64_t mImageDCX::PageOffset(int32_t page) const {
    return int64_t{fileBase} + LoadLE32(pageTable + 4 + 4 * page);
}

bool mImageDCX::Open() {
    // An open file reads its table again from its own start, wherever the pages left it.
    if (TableRead() && file.isOpen) {
        MoveTo(fileBase);
    }
    const int32_t base = file.isOpen ? ReadOffset() : 0;
    // Read aside first, so a failed Open leaves the table of an open file in place.
    uint8_t table[kTableSize] = {};
    Read(table, kTableSize);
    int32_t pages = 0;
    while (pages < kMaxPages && LoadLE32(table + 4 + 4 * pages) != 0) {
        ++pages;
    }
    if (LoadLE32(table) != kMagic || pages == 0) {
        Error(kClassImageDCX, kErrorFileType);
        return false;
    }
    std::memcpy(pageTable, table, sizeof(pageTable));
    fileBase = base;
    pageCount = pages;
    imageInfo.frameCount = pageCount;
    // Page 0 is selected whatever page was current before.
    frameInfo.currentFrame = -1;
    SeekFrame(0, 0);
    return true;
}

int mImageDCX::SeekFrame(int32_t page, int32_t mode) {
    const int32_t selected = SeekGoal(page, mode, frameInfo.currentFrame, pageCount);
    if (selected < 0) {
        return frameInfo.currentFrame;
    }
    const int64_t start = PageOffset(selected);
    MoveTo(start);
    BoundedReader header(*this, int64_t{file.size} - start);
    if (!header.HaveData(kHeaderSize)) {
        Error(kClassImageDCX, kErrorFileType);
        imageInfo.typeTag = 0;
    } else if (!ReadPicture()) {
        imageInfo.typeTag = 0;
    }
    frameInfo.currentFrame = selected;
    imageInfo.frameCount = pageCount;
    if (imageInfo.typeTag != 0) {
        // The page's palette ends where the next page begins.
        const int64_t end = selected + 1 < pageCount ? PageOffset(selected + 1) : file.size;
        ReadEndPalette(end - kEndPaletteSize);
    }
    return frameInfo.currentFrame;
}

int mImageDCX::Draw(int32_t x, int32_t y, const Rect* clip) {
    if (!TableRead() && !Open()) {
        return 0;
    }
    if (imageInfo.typeTag != kTypePcx) {
        return -1;
    }
    return DrawPicture(x, y, clip);
}
