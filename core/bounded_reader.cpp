/*
 * Serves a file's bytes within a budget: Copy, Skip and the little-endian loads all go through
 * Take, which alone debits the budget and latches failure.
 */
#include "core/bounded_reader.h"

#include <algorithm>

#include "core/bytes.h"

namespace {

// Largest piece Copy and Skip ask of Ensure at once; well inside the smallest wrap area.
constexpr int32_t kPiece = 256;

}  // namespace

const uint8_t* BoundedReader::Take(int32_t n) {
    if (!HaveData(n)) {
        failed_ = true;
        return nullptr;
    }
    const uint8_t* p = next_;
    next_ += n;
    loaded_ -= n;
    budget_ -= n;
    file_.Advance(n);
    return p;
}

bool BoundedReader::HaveData(int32_t n) {
    if (failed_ || n < 0 || n > budget_) {
        return false;
    }
    // The null test sends even a first request for 0 bytes to Load, because a null from Take means
    // failure.
    return (next_ != nullptr && n <= loaded_) || Load(n);
}

bool BoundedReader::Load(int32_t n) {
    next_ = file_.Window(n, &loaded_);
    // Ensure accepts room up to bufferEnd on a disk file, but loaded_ stops at dataEnd, so it can
    // fall short of n.
    return loaded_ >= n;
}

bool BoundedReader::Copy(uint8_t* destination, int64_t count, int32_t writable) {
    while (count > 0) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(count, kPiece));
        const uint8_t* source = Take(piece);
        if (source == nullptr) {
            return false;
        }
        // With count 600 and writable 300, pieces of 256, 256 and 88 copy 256, 44 and 0 bytes.
        const int32_t n = std::min(writable, piece);
        if (n > 0) {
            CopyBytes(destination, source, n);
            destination += n;
            writable -= n;
        }
        count -= piece;
    }
    return true;
}

bool BoundedReader::Skip(int64_t count) {
    return Copy(nullptr, count, 0);
}

uint16_t BoundedReader::TakeLE16() {
    const uint8_t* p = Take(2);
    return p == nullptr ? 0 : LoadLE16(p);
}

uint32_t BoundedReader::TakeLE32() {
    const uint8_t* p = Take(4);
    return p == nullptr ? 0 : LoadLE32(p);
}
