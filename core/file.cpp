#include "core/file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "core/bounded_reader.h"

namespace {

// Keyword, delimiter, comment and word scans stop after this many characters.
constexpr int32_t kScanLimit = 80;
// A keyword and its delimiters may each take one scan, the argument its own limit, plus the
// terminator.
constexpr int32_t kKeywordLookahead = 2 * kScanLimit + mFile::kArgumentLimit + 1;
static_assert(kKeywordLookahead <= mFile::kMinimumWrapSize, "the look-ahead fits the wrap area");
// How much of a refused line its report shows.
constexpr size_t kQuotedLine = 40;
constexpr int32_t kPathRounding = 4;

uint8_t gEmptyBlock = 0;  // stands in for a null memory block; never written (length 0)

// Offsets beyond what the 32-bit file interface can address are never reached.
int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

int64_t ChunkEnd(int64_t headerOffset, uint32_t dataSize) {
    return headerOffset + 8 + dataSize + (dataSize & 1);
}

int32_t RoundedSize(int32_t requested, int32_t fallback) {
    if (requested <= 0) {
        return fallback;
    }
    int64_t rounded = (static_cast<int64_t>(requested) + 3) & ~int64_t{3};
    return static_cast<int32_t>(std::min<int64_t>(rounded, mFile::kMaximumBufferSize));
}

bool IsLineEnd(uint8_t c) {
    return c == '\r' || c == '\n' || c == '\0';
}
bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t';
}
uint8_t Upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

}  // namespace

mFile::mFile() : file(fileState) {
    ClearState();
}

mFile::~mFile() {
    if (file.isOpen) {
        Warning(kClassFile, kErrorFileNotClosed, file.name);
        Close();
    }
}

void mFile::ClearState() {
    fileState = FileState{};
    fileState.bufferSize = kDefaultBufferSize;
    fileState.wrapSize = kDefaultWrapSize;
    services = FileServices{};
    ownWrapStart = nullptr;
}

// ---- Opening and closing ------------------------------------------------------------------

bool mFile::OpenFile(const char* path, uint32_t flags) {
    if (file.isOpen) {
        // Keep the sizes chosen for this open across the implicit close.
        int32_t bufferSize = file.bufferSize;
        int32_t wrapSize = file.wrapSize;
        Close();
        file.bufferSize = bufferSize;
        file.wrapSize = wrapSize;
    }
    if (path == nullptr) {
        Error(kClassFile, kErrorFileOpen);
        return false;
    }

    size_t pathLength = std::strlen(path) + 1;
    size_t pathRoom = (pathLength + kPathRounding - 1) / kPathRounding * kPathRounding;
    size_t total =
        pathRoom + static_cast<size_t>(file.wrapSize) + static_cast<size_t>(file.bufferSize);
    block = platform::AllocateBlock(total);
    if (block == nullptr) {
        Error(kClassFile, kErrorOutOfMemory, path);
        return false;
    }
    auto* base = static_cast<uint8_t*>(platform::LockBlock(block));
    if (base == nullptr) {
        Error(kClassFile, kErrorMemLock, path);
        platform::FreeBlock(block);
        block = nullptr;
        return false;
    }

    platform::DiskFile* disk = platform::OpenDiskFile(path, flags);
    if (disk == nullptr) {
        Error(kClassFile, kErrorFileOpen, path);
        platform::UnlockBlock(block);
        platform::FreeBlock(block);
        block = nullptr;
        file.size = 0;
        file.isOpen = 0;
        return false;
    }

    std::memcpy(base, path, pathLength);
    file.name = reinterpret_cast<char*>(base);
    file.handle = disk;
    file.ioInfo = &services;

    int32_t end = platform::SeekDiskFile(disk, 0, 2);
    file.size = end >= 0 ? end : std::max<int32_t>(platform::DiskFileSize(disk), 0);
    services.diskOffset = platform::SeekDiskFile(disk, 0, 0);  // -1: the first fill seeks

    file.position = 0;
    file.bufferOffset = 0;
    file.wrapStart = ownWrapStart = base + pathRoom;
    file.bufferStart = file.wrapStart + file.wrapSize;
    file.bufferEnd = file.bufferStart + file.bufferSize;
    file.isOpen = 1;
    file.isMemory = 0;
    HandBufferToServices();
    return true;
}

bool mFile::OpenMemory(const void* data, int32_t length) {
    if (file.isOpen) {
        Close();
    }
    if (data == nullptr || length < 0) {
        data = &gEmptyBlock;
        length = 0;
    }
    // The block is only written by ReadKeywordLine, whose callers hand in writable text.
    auto* bytes = static_cast<uint8_t*>(const_cast<void*>(data));
    file.wrapStart = file.bufferStart = file.dataStart = file.readPtr = bytes;
    file.dataEnd = bytes + length;
    file.bufferEnd = file.dataEnd + 1;  // never dereferenced: it only marks "no more data"
    file.position = 0;
    file.bufferOffset = 0;
    file.size = length;
    file.isOpen = 1;
    file.isMemory = 1;
    return true;
}

void mFile::Close() {
    if (file.isOpen && !(file.isMemory & 1) && file.handle != nullptr) {
        platform::CloseDiskFile(file.handle);
    }
    if (block != nullptr) {
        platform::UnlockBlock(block);
        platform::FreeBlock(block);
        block = nullptr;
    }
    ClearState();
}

void mFile::SetBufferSizes(int32_t bufferSize, int32_t wrapSize) {
    if (file.isOpen) {
        return;
    }
    file.wrapSize = std::max(RoundedSize(wrapSize, kDefaultWrapSize), kMinimumWrapSize);
    file.bufferSize = std::max(RoundedSize(bufferSize, kDefaultBufferSize), file.wrapSize);
}

// ---- The buffered services --------------------------------------------------------------

// Gives the services the buffer [bufferStart, bufferEnd), empty and fully consumed.
void mFile::HandBufferToServices() {
    services.buffer = file.bufferStart;
    services.bufferLength = static_cast<int32_t>(file.bufferEnd - file.bufferStart);
    services.endRead = file.bufferStart;
    file.dataEnd = file.dataStart = file.readPtr = file.bufferEnd;
}

// Reads the next bufferLength bytes of the disk file into the services' buffer, from the file
// offset that follows the data in memory. Returns the number of bytes delivered.
int32_t mFile::FillBuffer() {
    int32_t wanted = services.bufferLength;
    int32_t from = file.bufferOffset + static_cast<int32_t>(file.bufferStart - file.dataStart);
    int32_t got = 0;
    bool failed = false;
    if (services.diskOffset != from) {
        services.diskOffset = platform::SeekDiskFile(file.handle, from, 0);
        failed = services.diskOffset != from;
    }
    while (!failed && got < wanted) {
        int32_t n = platform::ReadDiskFile(file.handle, services.buffer + got, wanted - got);
        if (n < 0) {
            failed = true;
        } else if (n == 0) {
            break;
        } else {
            got += n;
            services.diskOffset += n;
        }
    }
    if (failed) {
        services.diskOffset = -1;  // unknown: the next fill seeks
        Error(kClassFile, kErrorFileRead, file.name);
    }
    services.endRead = services.buffer + got;
    return got;
}

uint8_t* mFile::Refill(uint8_t* keepFrom) {
    if (!file.isOpen) {
        Error(kClassFile, kErrorFileRead, file.name);
        return nullptr;
    }
    if (file.isMemory & 1) {
        Error(kClassFile, kErrorFileRead);
        file.readPtr = file.dataEnd;
        return file.readPtr;
    }

    int32_t newOffset = file.bufferOffset + static_cast<int32_t>(file.dataEnd - file.dataStart);
    // The tail is measured to dataEnd: after the last fill of a file the bytes up to bufferEnd
    // are not file data, and keeping them would shift every offset that follows.
    int32_t keep = 0;
    if (keepFrom != nullptr && keepFrom >= file.dataStart && keepFrom < file.dataEnd) {
        keep = static_cast<int32_t>(file.dataEnd - keepFrom);
        if (keep > file.bufferStart - file.wrapStart) {
            Error(kClassFile, kErrorOutOfRange, "Wrap Block");
            keep = 0;
        } else {
            std::memmove(file.bufferStart - keep, keepFrom, static_cast<size_t>(keep));
        }
    }
    file.dataStart = file.bufferStart - keep;
    file.bufferOffset = newOffset - keep;

    int32_t got = FillBuffer();
    file.dataEnd = file.bufferStart + got;
    file.position = file.bufferOffset;
    file.readPtr = file.dataStart;
    return file.readPtr;
}

bool mFile::EnsureSlow(int32_t n) {
    if (n <= 0) {
        return true;
    }
    if (!file.isOpen) {
        Refill(nullptr);  // reports
        return false;
    }
    // A tail too long for the wrap area is dropped (and reported): the bytes are then no
    // longer in sequence, so the caller is told they are not there.
    bool dropped = file.dataEnd - file.readPtr > file.bufferStart - file.wrapStart;
    file.readPtr = Refill(file.readPtr);
    uint8_t* limit = (file.isMemory & 1) ? file.dataEnd : file.bufferEnd;
    return !dropped && limit - file.readPtr >= n;
}

void mFile::SetBuffer(uint8_t* newBlock, int32_t bufferLength, int32_t wrapLength) {
    if (!file.isOpen || (file.isMemory & 1)) {
        return;
    }
    if (file.readPtr == file.dataEnd) {
        file.bufferOffset += static_cast<int32_t>(file.dataEnd - file.dataStart);
    } else {
        // Unread bytes are dropped and read again from the new buffer.
        file.position = ReadOffset();
        int32_t result = platform::SeekDiskFile(file.handle, file.position, 0);
        if (result < 0) {
            Error(kClassFile, kErrorFileSeek, file.name);
        }
        services.diskOffset = result;
        file.bufferOffset = file.position;
    }

    if (newBlock != nullptr) {
        file.wrapStart = newBlock;
        file.bufferStart = newBlock + std::max(wrapLength, 0);
        file.bufferEnd = file.bufferStart + std::max(bufferLength, 0);
    } else {
        file.wrapStart = ownWrapStart;
        file.bufferStart = file.wrapStart + file.wrapSize;
        file.bufferEnd = file.bufferStart + file.bufferSize;
    }
    HandBufferToServices();
}

// ---- Reading, writing, seeking -------------------------------------------------------------

int32_t mFile::Read(void* destination, int32_t count) {
    if (!file.isOpen) {
        Error(kClassFile, kErrorFileRead, file.name);
        return 0;
    }
    if (count <= 0 || destination == nullptr) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    int32_t available = static_cast<int32_t>(file.dataEnd - file.readPtr);
    if (available == 0 && file.dataEnd != file.bufferEnd) {
        return -1;
    }
    int32_t remaining = count;
    while (remaining > available) {
        if (available > 0) {
            std::memcpy(out, file.readPtr, static_cast<size_t>(available));
            out += available;
            remaining -= available;
        }
        file.readPtr = file.dataEnd;
        // A memory block has nothing more to load; running into its end is no error.
        if (!(file.isMemory & 1)) {
            Refill(nullptr);
        }
        available = static_cast<int32_t>(file.dataEnd - file.readPtr);
        if (available == 0) {
            file.position = ReadOffset();
            return count - remaining;
        }
    }
    std::memcpy(out, file.readPtr, static_cast<size_t>(remaining));
    file.readPtr += remaining;
    file.position = ReadOffset();
    return count;
}

int32_t mFile::Write(const void* source, int32_t count) {
    if (!file.isOpen) {
        Error(kClassFile, kErrorFileWrite, file.name);
        return 0;
    }
    if (file.isMemory & 1) {
        Error(kClassFile, kErrorFileWrite);
        return -1;
    }
    if (source == nullptr || count <= 0) {
        return 0;
    }
    int32_t n = platform::WriteDiskFile(file.handle, source, count);
    if (n > 0) {
        if (services.diskOffset >= 0) {
            services.diskOffset += n;
        }
        file.bufferOffset += n;
        file.position = file.bufferOffset;
        file.size = std::max(file.size, file.bufferOffset);
    }
    return n;
}

int32_t mFile::Seek(int32_t offset, int mode) {
    if (!file.isOpen) {
        Error(kClassFile, kErrorFileSeek, file.name);
        return -1;
    }
    int64_t target = offset;
    if (mode == 1) {
        target += ReadOffset();
    } else if (mode == 2) {
        target += file.size;
    }

    int64_t inMemory = file.dataEnd - file.dataStart;
    if (target >= file.bufferOffset && target < file.bufferOffset + inMemory) {
        file.position = static_cast<int32_t>(target);
        file.readPtr = file.dataStart + (target - file.bufferOffset);
        return file.position;
    }
    if (file.isMemory & 1) {
        Error(kClassFile, kErrorFileSeek);
        return -1;
    }
    if (target < 0 || target > std::numeric_limits<int32_t>::max()) {
        Error(kClassFile, kErrorFileSeek, file.name);
        return -1;
    }
    int32_t result = platform::SeekDiskFile(file.handle, static_cast<int32_t>(target), 0);
    if (result < 0) {
        Error(kClassFile, kErrorFileSeek, file.name);
        return -1;
    }
    services.diskOffset = result;
    file.bufferOffset = result;
    HandBufferToServices();
    file.position = static_cast<int32_t>(target);
    return file.position;
}

// ---- RIFF navigation ----------------------------------------------------------------------

// True when n bytes of file data lie at readPtr. Checked against the file's size first, so a
// truncated structure ends the search without a read report.
bool mFile::HaveData(int32_t n) {
    if (!file.isOpen || static_cast<int64_t>(ReadOffset()) + n > file.size) {
        return false;
    }
    Ensure(n);
    return file.dataEnd - file.readPtr >= n;
}

// The end of the innermost level. riffDepth is public (the AVI reader lowers it), so it is
// kept inside the table here.
int64_t mFile::LevelEnd() const {
    return static_cast<uint32_t>(chunkEnds[std::clamp(riffDepth, 0, kMaxRiffDepth)]);
}

// Moves within the file; an offset past the data ends at the file's end, which for a memory
// block means readPtr = dataEnd (a plain Seek there is refused).
int32_t mFile::MoveTo(int64_t offset) {
    const int32_t target = static_cast<int32_t>(std::clamp<int64_t>(offset, 0, file.size));
    const int64_t inMemoryEnd = file.bufferOffset + (file.dataEnd - file.dataStart);
    if (file.isOpen && target >= file.bufferOffset && target <= inMemoryEnd) {
        // Inside the bytes at hand, their end included: the end of a memory block, which Seek
        // refuses, and the end of a disk buffer, which the next read refills.
        file.readPtr = file.dataStart + (target - file.bufferOffset);
        file.position = target;
        return target;
    }
    return Seek(target, 0);
}

// Moves to a chunk's end, or to the level's end when the chunk reaches beyond it.
bool mFile::SkipTo(int64_t end) {
    int64_t limit = LevelEnd();
    if (limit < end) {
        MoveTo(limit);
        return false;
    }
    return MoveTo(end) >= 0;
}

bool mFile::OpenRiff(const char* form) {
    if (!file.isOpen || !HaveData(12)) {
        return false;
    }
    const uint8_t* header = file.readPtr;
    if (LoadLE32(header) != FourCC("RIFF")) {
        return false;
    }
    riffDepth = 0;
    chunkEnds[0] = Saturate(static_cast<int64_t>(LoadLE32(header + 4)) + 8);
    if (LoadLE32(header + 8) != FourCC(form)) {
        return false;
    }
    file.readPtr += 12;
    file.position = ReadOffset();
    return true;
}

bool mFile::FindChunk(const char* id) {
    uint32_t wanted = FourCC(id);
    for (;;) {
        if (!file.isOpen || ReadOffset() >= LevelEnd() || !HaveData(8)) {
            return false;
        }
        if (LoadLE32(file.readPtr) == wanted) {
            int64_t headerOffset = ReadOffset();
            lastChunkSize = LoadLE32(file.readPtr + 4);
            lastChunkEnd = Saturate(ChunkEnd(headerOffset, lastChunkSize));
            file.readPtr += 8;
            file.position = ReadOffset();
            return true;
        }
        if (!SkipChunk()) {
            return false;
        }
    }
}

bool mFile::SkipChunk() {
    if (!HaveData(8)) {
        return false;
    }
    return SkipTo(ChunkEnd(ReadOffset(), LoadLE32(file.readPtr + 4)));
}

bool mFile::FindList(const char* type) {
    if (riffDepth >= kMaxRiffDepth || riffDepth < 0) {
        return false;
    }
    uint32_t wanted = FourCC(type);
    for (;;) {
        if (!FindChunk("LIST")) {
            return false;
        }
        // A list too short to hold its type word is skipped like one of another type.
        if (lastChunkSize >= 4 && HaveData(4) && LoadLE32(file.readPtr) == wanted) {
            riffDepth += 1;
            chunkEnds[riffDepth] = lastChunkEnd;
            file.readPtr += 4;
            file.position = ReadOffset();
            return true;
        }
        // Lists of another type are passed over whole, never searched inside.
        if (!SkipTo(lastChunkEnd)) {
            return false;
        }
    }
}

int32_t mFile::Ascend() {
    int32_t depth = std::clamp(riffDepth, 0, kMaxRiffDepth);
    riffDepth = std::max(depth - 1, 0);
    return MoveTo(static_cast<uint32_t>(chunkEnds[depth]));
}

int32_t mFile::SeekChunkEnd() {
    return MoveTo(static_cast<uint32_t>(lastChunkEnd));
}

// ---- Keyword lines -------------------------------------------------------------------------

// True when the text at readPtr begins with the keyword followed by a delimiter ("=", a blank,
// a line end or the end of the data); a keyword that begins with ":" needs none.
bool mFile::TryKeyword(const char* keyword, const uint8_t* limit, int32_t* length) const {
    const uint8_t* text = file.readPtr;
    int32_t n = 0;
    for (; keyword[n] != '\0'; ++n) {
        if (n >= kScanLimit || text + n >= limit ||
            Upper(text[n]) != static_cast<uint8_t>(keyword[n])) {
            return false;
        }
    }
    *length = n;
    if (keyword[0] == ':' || text + n >= limit) {
        return true;
    }
    uint8_t next = text[n];
    return next == '=' || IsBlank(next) || IsLineEnd(next);
}

// The detail is the line's start (the report shows the first 40 characters).
void mFile::ReportLongArgument(const char* keyword) {
    std::string line = std::string(keyword) + " ";
    for (const uint8_t* p = file.readPtr; p < file.dataEnd && line.size() < kQuotedLine; ++p) {
        line += static_cast<char>(*p);
    }
    Error(kClassFile, kErrorOutOfRange, line.c_str());
}

int32_t mFile::ReadKeywordLine(const char* const* keywords) {
    if (!file.isOpen || keywords == nullptr) {
        return -1;
    }
    // A comment or an over-long word is passed over whole, one look-ahead window at a time.
    enum class Pending { None, Comment, Word } pending = Pending::None;
    const bool memory = (file.isMemory & 1) != 0;
    for (;;) {
        // A memory block is entirely in place; only a disk file needs its look-ahead.
        if (!memory && file.bufferEnd - file.readPtr < kKeywordLookahead) {
            file.readPtr = Refill(file.readPtr);
        }
        if (file.readPtr >= file.dataEnd) {
            return -1;  // the end of the data (or a fill that brought nothing)
        }
        // Scans stop at the end of the data as at a line end, never reading stale bytes.
        const uint8_t* limit = file.dataEnd;
        uint8_t* p = file.readPtr;

        if (pending == Pending::None && limit - p >= 2 && p[0] == '/' && p[1] == '/') {
            pending = Pending::Comment;
        }
        if (pending == Pending::Comment) {
            for (int32_t n = 0; n < kScanLimit && p < limit && !IsLineEnd(*p); ++n) {
                ++p;
            }
            if (p < limit && IsLineEnd(*p)) {
                pending = Pending::None;
            }
            file.readPtr = p;
            continue;
        }

        if (pending == Pending::None) {
            for (int32_t index = 0; keywords[index] != nullptr && keywords[index][0] != '\0';
                 ++index) {
                int32_t length = 0;
                if (!TryKeyword(keywords[index], limit, &length)) {
                    continue;
                }
                p += length;
                for (int32_t n = 0; n < kScanLimit && p < limit && (*p == '=' || IsBlank(*p));
                     ++n) {
                    ++p;
                }
                file.readPtr = p;
                int32_t n = 0;
                for (; n < kArgumentLimit && p < limit && !IsLineEnd(*p); ++n) {
                    ++p;
                }
                if (n == kArgumentLimit && p < limit && !IsLineEnd(*p)) {
                    // A cut argument (a path to another file) would be worse than none: the
                    // line is reported and passed over.
                    ReportLongArgument(keywords[index]);
                    pending = Pending::Comment;
                    file.readPtr = p;
                    break;
                }
                // The argument becomes a zero-terminated text in place. Past dataEnd a disk
                // file's buffer still has room; a memory block's end is left as it is.
                uint8_t* writableEnd = memory ? file.dataEnd : file.bufferEnd;
                if (p < writableEnd && *p != '\0') {
                    *p = '\0';
                }
                return index;
            }
            if (pending == Pending::Comment) {
                continue;  // the rest of a refused line
            }
        }

        // No keyword: pass over the word, then the blanks and line ends after it.
        pending = Pending::None;
        int32_t n = 0;
        for (; n < kScanLimit && p < limit && !IsBlank(*p) && !IsLineEnd(*p); ++n) {
            ++p;
        }
        if (p < limit && (IsBlank(*p) || IsLineEnd(*p))) {
            for (int32_t m = 0; m < kScanLimit && p < limit && (IsBlank(*p) || IsLineEnd(*p));
                 ++m) {
                ++p;
            }
        } else if (p < limit || !memory) {
            pending = Pending::Word;  // the word goes on past this window
        }
        file.readPtr = p;
    }
}
