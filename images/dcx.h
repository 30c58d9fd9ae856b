// mImageDCX: a DCX file, several PCX pictures bundled as pages, as an image whose frames are
// the pages. SeekFrame selects a page and reads its header and palette; Draw decodes the
// current page as a PCX picture.
//
// Ownership: as mImagePCX (the palette block is reused by every page). The owner opens the
// file part at the DCX header's first byte.
#pragma once

#include <cstdint>

#include "images/pcx.h"

class mImageDCX : public mImagePCX {
  public:
    static constexpr uint32_t kMagic = 987654321;  // 0x3ADE68B1
    static constexpr int32_t kMaxPages = 1024;
    static constexpr int32_t kTableSize = 4 + 4 * kMaxPages;

    mImageDCX();

    // Reads the page table (from the file's current position on the first call, from the
    // table's start again once read), counts the pages and selects page 0. A table without pages is
    // refused; a failed Open leaves an open file as it was.
    bool Open() override;
    // Opens the file first when its page table has not been read (0 when that fails); -1
    // when the current page could not be read.
    int Draw(int32_t x, int32_t y, const Rect* clip) override;
    // mode 0 the page itself, 1 relative to the current page, 2 counted back from the end.
    // Returns the current page; a page outside the table changes nothing.
    int SeekFrame(int32_t page, int32_t mode) override;

    int32_t fileBase = 0;  // file position of the DCX header when Open ran
    int32_t pageCount = 0;
    uint8_t pageTable[kTableSize] = {};  // the header as read: magic and page offsets

  private:
    bool TableRead() const;
    int64_t PageOffset(int32_t page) const;
};
