// mFile: the framework's one way of reading data, from a disk file through a buffer or from a
// memory block read in place. Parsers look at the bytes at `readPtr` directly after Ensure(n);
// the buffer is preceded by a wrap area so that a structure that straddles two fills still lies
// contiguously in memory. On top of that: RIFF navigation and the keyword-line reader.
//
// Ownership: a disk file owns one memory block (path, wrap area, buffer) from OpenFile to Close.
// A memory block is borrowed: it must stay valid and unchanged until Close.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "platform/platform.h"

// The stand-in for the file services' information record: where the services' buffer lies and
// where the disk's own file pointer is, so a fill only seeks when it has to.
struct FileServices {
    uint8_t* buffer = nullptr;
    int32_t bufferLength = 0;
    uint8_t* endRead = nullptr;  // just past the bytes the last fill delivered
    int32_t diskOffset = -1;     // the disk's file pointer; -1 when unknown
};

// The reading state other parts read directly.
//
// Invariants: wrapStart <= dataStart <= readPtr <= dataEnd <= bufferEnd; the file offset of a
// byte p in [dataStart, dataEnd) is bufferOffset + (p - dataStart). `position` is exact after
// Read, Seek and Refill; otherwise compute bufferOffset + (readPtr - dataStart).
struct FileState {
    int32_t isOpen = 0;
    int32_t size = 0;      // file length; raised by Write when writing past it
    char* name = nullptr;  // the path inside the file's block; null for a memory block
    int32_t position = 0;
    uint8_t* readPtr = nullptr;
    uint8_t* dataStart = nullptr;
    uint8_t* dataEnd = nullptr;
    int32_t isMemory = 0;  // bit 0 set for a memory block
    platform::DiskFile* handle = nullptr;
    FileServices* ioInfo = nullptr;
    uint8_t* wrapStart = nullptr;
    uint8_t* bufferStart = nullptr;
    // For a memory block one byte past its end: dataEnd < bufferEnd then says "no more data",
    // while dataEnd == bufferEnd on a disk file says "buffer used up, more may follow".
    uint8_t* bufferEnd = nullptr;
    int32_t bufferOffset = 0;
    int32_t bufferSize = 8192;
    int32_t wrapSize = 2048;
};

class mFile : public virtual mObject {
  public:
    static constexpr int32_t kDefaultBufferSize = 8192;
    static constexpr int32_t kDefaultWrapSize = 2048;
    // Longest keyword argument: a path as long as the platform's file calls take (260 bytes
    // with the terminator).
    static constexpr int32_t kArgumentLimit = 259;
    // The keyword reader looks up to 420 bytes ahead, so the wrap area never gets smaller.
    static constexpr int32_t kMinimumWrapSize = 512;
    static constexpr int32_t kMaximumBufferSize = 1 << 26;
    static constexpr int kMaxRiffDepth = 9;

    mFile();
    // Warns "File not closed" when still open, then closes.
    ~mFile() override;

    // Opens a disk file; flags are platform::kFileRead etc. An open file is closed first.
    bool OpenFile(const char* path, uint32_t flags = platform::kFileRead);
    // Reads the block in place (never copied). ReadKeywordLine writes its zero bytes into the
    // block, so keyword text needs writable memory; the other operations only read.
    bool OpenMemory(const void* data, int32_t length);
    void Close();

    // Bytes copied, or -1 when the data was already used up.
    int32_t Read(void* destination, int32_t count);
    // Bytes written, or -1 when the write fails (memory blocks are never written).
    int32_t Write(const void* source, int32_t count);
    // Mode 0 from the start, 1 from the current offset, 2 from the end. New offset, or -1.
    int32_t Seek(int32_t offset, int mode = 0);
    // Moves the read position to offset, held to 0 ... size, without reading; readers move
    // past chunks with it. Returns the new offset, or -1 when a disk seek fails (reported).
    int32_t MoveTo(int64_t offset);
    // Loads the next stretch of a disk file, first moving the unread bytes from keepFrom on into
    // the wrap area. Returns the new readPtr.
    uint8_t* Refill(uint8_t* keepFrom);
    // Makes n contiguous bytes readable at readPtr, refilling when needed. True when they are
    // there: up to bufferEnd for a disk file (past dataEnd they are not file data), up to dataEnd
    // for a memory block. A memory block that is too short reports "File read error" and leaves
    // readPtr at its end.
    bool Ensure(int32_t n) {
        uint8_t* limit = (file.isMemory & 1) ? file.dataEnd : file.bufferEnd;
        if (limit - file.readPtr >= n) {
            return true;
        }
        return EnsureSlow(n);
    }

    // The data at the read pointer, for readers that take bytes in place (BoundedReader): makes
    // n bytes contiguous when the data has them, as Ensure does, and returns the read pointer
    // with *length set to the bytes of data that lie there in one piece (0 when Ensure fails).
    const uint8_t* Window(int32_t n, int32_t* length) {
        *length = Ensure(n) ? static_cast<int32_t>(file.dataEnd - file.readPtr) : 0;
        return file.readPtr;
    }
    // Moves the read pointer n bytes on, inside the bytes the last Window showed.
    void Advance(int32_t n) { file.readPtr += n; }

    // Only while closed. Each is rounded up to a multiple of 4; 0 (or less) selects the
    // default. The wrap area is at least kMinimumWrapSize and the buffer at least the wrap area,
    // so that Ensure(n <= wrapSize) always has its n bytes in memory.
    void SetBufferSizes(int32_t bufferSize, int32_t wrapSize);
    // Disk files: reads the following data straight into the caller's block (Refill(null)
    // loads bufferLength bytes there), or with null returns to the own buffer. Ignored on a
    // memory block, which is left untouched.
    void SetBuffer(uint8_t* block, int32_t bufferLength, int32_t wrapLength);

    // RIFF navigation. Codes are four characters ("WAVE", "LIST", "fmt ").
    bool OpenRiff(const char* form);
    // Finds and enters the next LIST of that type at the current level; lists of other types
    // are skipped whole. False at kMaxRiffDepth, where no further level can be entered.
    bool FindList(const char* type);
    // Finds a chunk at the current level; readPtr is then at its data.
    bool FindChunk(const char* id);
    // Skips the chunk whose header is at readPtr; false (at the level's end) when it reaches
    // beyond the level.
    bool SkipChunk();
    // Leaves the innermost level; returns the new offset.
    int32_t Ascend();
    int32_t SeekChunkEnd();

    // Finds the next line that begins with one of the keywords (upper case; the table ends
    // with an empty entry) and returns its index, with readPtr at the zero-terminated argument;
    // -1 at the end of the data. On a memory block whose last line has no line end, that
    // line's argument ends at dataEnd without a terminator (nothing is written past the block).
    // An argument longer than kArgumentLimit is reported ("Value out of range", with the line's
    // start) and its line passed over.
    int32_t ReadKeywordLine(const char* const* keywords);

    // File offset of the read pointer.
    int32_t ReadOffset() const {
        return file.bufferOffset + static_cast<int32_t>(file.readPtr - file.dataStart);
    }

    FileState& file;  // other parts read the state through this
    int32_t riffDepth = 0;
    int32_t chunkEnds[kMaxRiffDepth + 1] = {};  // the form's end, then each entered list's
    int32_t lastChunkEnd = 0;                   // past the last found chunk, padded to even
    uint32_t lastChunkSize = 0;

  private:
    bool EnsureSlow(int32_t n);
    void ClearState();
    int32_t FillBuffer();
    void HandBufferToServices();
    bool HaveData(int32_t n);
    int64_t LevelEnd() const;
    bool SkipTo(int64_t end);
    bool TryKeyword(const char* keyword, const uint8_t* limit, int32_t* length) const;
    void ReportLongArgument(const char* keyword);

    FileState fileState;
    FileServices services;
    platform::MemoryBlock* block = nullptr;
    uint8_t* ownWrapStart = nullptr;  // where the own wrap area lies in the block
};
