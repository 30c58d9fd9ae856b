/*
 * Exercises mFile through its public state and calls: buffered reads and seeks, refills with a
 * wrap area, RIFF chunk navigation, BoundedReader and keyword lines. The tests write a known byte
 * pattern to a temporary file or hand over a memory block, drive the object, then compare bytes,
 * offsets and the list of error reports. Disk and allocation failures are injected through the
 * headless platform, whose reports and block count are shared state, so the base fixture resets it
 * before a test and checks for leaked blocks afterwards. The parameterised fixtures run one test
 * body on both sources, which holds memory blocks and disk files to the same results. An object is
 * closed before the fixture counts blocks, and a caller's memory block has to outlive its use by
 * the object.
 */
#include "core/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/bounded_reader.h"
#include "platform/headless/headless.h"
#include "tests/support/byte_writers.h"

namespace {

using testbytes::Bytes;

// A byte pattern that differs between neighbouring buffers, so a misplaced offset shows.
uint8_t Pattern(int32_t offset) {
    // The shifted term breaks the 256-byte period of the product. Offsets 0 and 8192 would both
    // give 0 without it; with it 8192 gives 32, so data from the wrong buffer cannot pass as the
    // right data.
    return static_cast<uint8_t>(offset * 31 + (offset >> 8));
}

Bytes PatternBytes(int32_t size) {
    Bytes bytes(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        bytes[static_cast<size_t>(i)] = Pattern(i);
    }
    return bytes;
}

// One error report reduced to the parts the tests compare. Equality lets whole report lists be
// checked at once, so an extra, absent or reordered report fails a test just as a wrong text does.
struct Seen {
    std::string caption;
    std::string text;
    uint32_t icon;
    bool operator==(const Seen& other) const {
        return caption == other.caption && text == other.text && icon == other.icon;
    }
};

// Found by the test framework through the type's namespace, so a failed comparison prints readable
// reports rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{" << seen.caption << ", \"" << seen.text << "\", " << seen.icon << "}";
}

// Copies the platform's list at the moment of the call. Reports accumulate in the order they were
// raised until they are cleared, so a later check in the same test has to list the earlier reports
// too.
std::vector<Seen> Reports() {
    std::vector<Seen> seen;
    for (const auto& report : headless::Reports()) {
        seen.push_back({report.caption, report.text, report.icon});
    }
    return seen;
}

// The expected form of an mFile error: fixed caption and stop icon. The warning about a file left
// open uses the exclamation icon and is therefore spelled out where it is tested.
Seen FileError(const std::string& text) {
    return {"mFile", text, platform::kIconStop};
}

// Report details are cut to 40 characters.
std::string WithPath(const std::string& message, const std::string& path) {
    return message + ":" + path.substr(0, 40);
}

// Gives a test its own directory and a fresh platform state. Derived fixtures that keep the file
// object as a member must close it before calling this TearDown.
class FileTest : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        // A fresh directory per test; the clock keeps parallel runs apart.
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path where =
            std::filesystem::temp_directory_path() / ("orrelin-file-" + std::to_string(stamp));
        ASSERT_TRUE(std::filesystem::create_directories(where));
        // Forward slashes on every platform, so the names built by appending "/" and a file name
        // match the path text expected in reports.
        directory = where.generic_string();
    }

    void TearDown() override {
        // The error code overload keeps a failed removal from throwing, so clean-up trouble is not
        // counted as a test failure.
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
        // A file object local to the test body is already destroyed here, so its destructor's
        // release of the block is covered as well.
        EXPECT_EQ(headless::LiveBlocks(), 0) << "a file block was not freed";
    }

    // Returns the path of a finished file: the stream is closed when the function ends, so the
    // bytes are on their way to the file system before the caller opens it. Binary mode keeps line
    // ends and zero bytes as given, which offsets and sizes depend on. An existing file of the
    // same name is replaced.
    std::string WriteTemp(const std::string& name, const Bytes& bytes) {
        std::string path = directory + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string directory;
};

// ---- Reading and seeking --------------------------------------------------------------------

TEST_F(FileTest, ReadAcrossBuffersThenSeekBack) {
    std::string path = WriteTemp("big.bin", PatternBytes(20000));
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str(), platform::kFileRead));
    EXPECT_EQ(f.file.size, 20000);
    EXPECT_STREQ(f.file.name, path.c_str());

    // 10000 bytes exceed the default 8192-byte buffer, so a single Read has to join the end of one
    // fill to the start of the next.
    Bytes got(10000);
    EXPECT_EQ(f.Read(got.data(), 10000), 10000);
    EXPECT_EQ(f.file.position, 10000);
    EXPECT_EQ(got, Bytes(PatternBytes(10000)));

    // Offset 5000 lies before the second fill, which starts at 8192, so this seek has to bring
    // older data back from disk.
    EXPECT_EQ(f.Seek(5000, 0), 5000);
    uint8_t byte = 0;
    EXPECT_EQ(f.Read(&byte, 1), 1);
    EXPECT_EQ(byte, Pattern(5000));

    // From the current position and from the end.
    EXPECT_EQ(f.Seek(-1, 1), 5000);
    // Origin 1 counts from the current position and origin 2 from the end. The single byte read
    // moved the position to 5001, hence 5000 above; here 20000 - 3 gives 19997.
    EXPECT_EQ(f.Seek(-3, 2), 19997);
    EXPECT_EQ(f.Read(&byte, 1), 1);
    EXPECT_EQ(byte, Pattern(19997));
    EXPECT_TRUE(Reports().empty());
    f.Close();
}

TEST_F(FileTest, SeekInsideTheBufferNeverTouchesTheDisk) {
    std::string path = WriteTemp("big.bin", PatternBytes(20000));
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str()));
    Bytes got(10000);
    ASSERT_EQ(f.Read(got.data(), 10000), 10000);  // the buffer now holds 8192..16383

    // Arms a failure for the next disk seek. The move to 9000 stays inside 8192..16383 and leaves
    // it armed, which proves that the disk was not asked; the seek to 100 then uses it up.
    headless::FailDiskSeek(1);
    EXPECT_EQ(f.Seek(9000, 0), 9000);
    EXPECT_TRUE(Reports().empty());

    // The next seek does reach the disk and fails: reported, and nothing moves.
    EXPECT_EQ(f.Seek(100, 0), -1);
    EXPECT_EQ(Reports(), std::vector<Seen>{FileError(WithPath("File seek error", path))});
    // A failed seek must keep both the offset and the buffered bytes valid, so the caller can go
    // on reading at 9000 as if the seek had not been tried.
    EXPECT_EQ(f.ReadOffset(), 9000);
    uint8_t byte = 0;
    EXPECT_EQ(f.Read(&byte, 1), 1);
    EXPECT_EQ(byte, Pattern(9000));

    EXPECT_EQ(f.Seek(100, 0), 100);
    EXPECT_EQ(f.Read(&byte, 1), 1);
    EXPECT_EQ(byte, Pattern(100));
    EXPECT_EQ(f.Seek(-1, 0), -1);  // before the start of a disk file
    f.Close();
}

TEST_F(FileTest, ReadRunningIntoTheEnd) {
    Bytes data = PatternBytes(100);
    std::string path = WriteTemp("small.bin", data);
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "disk");
        mFile f;
        ASSERT_TRUE(memory ? f.OpenMemory(data.data(), 100) : f.OpenFile(path.c_str()));
        Bytes got(150);
        // A short count comes first and -1 follows once nothing is left. A request for 0 bytes
        // returns 0 even at the end, so a caller must test for -1 to recognise the end of the
        // data.
        EXPECT_EQ(f.Read(got.data(), 150), 100);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
        EXPECT_EQ(f.file.position, 100);
        EXPECT_EQ(f.Read(got.data(), 1), -1);
        EXPECT_EQ(f.Read(got.data(), 0), 0);
        EXPECT_TRUE(Reports().empty());  // the end of the data is no error
        f.Close();
    }
}

// On a 100-byte block Seek accepts offsets 0 to 99. Offset 100, one past the last byte, is
// refused, although reading may leave the position there.
TEST_F(FileTest, MemoryBlockSeekBounds) {
    Bytes data = PatternBytes(100);
    mFile f;
    ASSERT_TRUE(f.OpenMemory(data.data(), 100));
    EXPECT_EQ(f.Seek(99, 0), 99);
    EXPECT_EQ(f.Seek(100, 0), -1);
    EXPECT_EQ(Reports(), std::vector<Seen>{FileError("File seek error")});
    EXPECT_EQ(f.ReadOffset(), 99);  // a refused seek does not move
    EXPECT_EQ(f.Seek(-10, 2), 90);
    EXPECT_EQ(*f.file.readPtr, Pattern(90));
    EXPECT_EQ(f.Seek(5, 1), 95);
    // 95 - 96 is -1, before the block's first byte, so a relative seek obeys the same lower bound
    // as an absolute one.
    EXPECT_EQ(f.Seek(-96, 1), -1);
    f.Close();
}

// Ensure makes the requested bytes contiguous at readPtr. With 4 unread bytes before the buffer's
// end and 6 wanted, those 4 are copied directly in front of bufferStart and the next fill lands at
// bufferStart, so the run can be read through one pointer.
TEST_F(FileTest, EnsureMovesTheTailIntoTheWrapArea) {
    std::string path = WriteTemp("big.bin", PatternBytes(20000));
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str()));
    Bytes skipped(8188);
    ASSERT_EQ(f.Read(skipped.data(), 8188), 8188);
    ASSERT_EQ(f.file.bufferEnd - f.file.readPtr, 4);

    EXPECT_TRUE(f.Ensure(6));
    EXPECT_LT(f.file.readPtr, f.file.bufferStart);  // the old bytes now lie in the wrap area
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.file.readPtr[i], Pattern(8188 + i)) << i;
    }
    EXPECT_EQ(f.ReadOffset(), 8188);
    // Counted from dataStart, bufferStart stands for file offset 8192, where the second fill
    // began. Moving the tail must shift this bookkeeping along, or ReadOffset would be wrong by
    // the 4 bytes moved.
    EXPECT_EQ(f.file.bufferOffset + (f.file.bufferStart - f.file.dataStart), 8192);
    EXPECT_TRUE(Reports().empty());
    f.Close();
}

TEST_F(FileTest, EnsureBeyondTheWrapAreaIsReported) {
    std::string path = WriteTemp("big.bin", PatternBytes(20000));
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str()));
    // Leaves 2050 unread bytes, two more than the default wrap area of 2048 can take.
    Bytes skipped(8192 - 2050);
    ASSERT_EQ(f.Read(skipped.data(), 8192 - 2050), 8192 - 2050);

    EXPECT_FALSE(f.Ensure(2100));  // 2050 bytes would have to move
    EXPECT_EQ(Reports(), std::vector<Seen>{FileError("Value out of range:Wrap Block")});
    // The parser goes on with the new buffer; offsets stay right.
    EXPECT_EQ(f.file.readPtr, f.file.bufferStart);
    // The 2050 bytes are given up instead of being copied over memory in front of the wrap area.
    // The offset jumps from 6142 to 8192 to account for them, so later reads and seeks still agree
    // with the file.
    EXPECT_EQ(f.ReadOffset(), 8192);
    EXPECT_EQ(*f.file.readPtr, Pattern(8192));
    f.Close();
}

TEST_F(FileTest, RefillAtTheEndKeepsOnlyFileData) {
    // After the last fill the bytes up to bufferEnd are not file data: keeping them as tail
    // would shift every offset and hand stale bytes to Read.
    const int32_t size = 8192 + 8190;  // the second fill stops 2 bytes short of bufferEnd
    std::string path = WriteTemp("end.bin", PatternBytes(size));
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str()));
    // Stops at offset 16380 of 16382: two unread file bytes remain, followed by two bytes up to
    // bufferEnd that the last fill did not write.
    Bytes got(size - 2);
    ASSERT_EQ(f.Read(got.data(), size - 2), size - 2);
    ASSERT_EQ(f.file.bufferEnd - f.file.dataEnd, 2);

    // On a disk file Ensure succeeds at the end even though 16 bytes are not there. A caller that
    // needs to know how much is real data compares readPtr with dataEnd, which shows 2 here.
    EXPECT_TRUE(f.Ensure(16));
    EXPECT_EQ(f.ReadOffset(), size - 2);
    EXPECT_EQ(f.file.dataEnd - f.file.readPtr, 2);
    // Both seeks land in the tail kept by the refill, so they check that its offsets were carried
    // over correctly before the last bytes are read.
    EXPECT_EQ(f.Seek(size - 1, 0), size - 1);
    EXPECT_EQ(*f.file.readPtr, Pattern(size - 1));
    EXPECT_EQ(f.Seek(size - 2, 0), size - 2);
    Bytes tail(20);
    EXPECT_EQ(f.Read(tail.data(), 20), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tail[static_cast<size_t>(i)], Pattern(size - 2 + i)) << "byte " << i;
    }
    EXPECT_EQ(f.Read(tail.data(), 1), -1);
    f.Close();
}

// A memory block cannot be refilled, so Ensure has to refuse what the block does not hold. That
// differs from a disk file, where asking beyond the end succeeds and dataEnd tells the truth.
TEST_F(FileTest, MemoryBlockEnsureNeverReachesPastTheBlock) {
    Bytes data = PatternBytes(10);
    mFile f;
    ASSERT_TRUE(f.OpenMemory(data.data(), 10));
    EXPECT_TRUE(f.Ensure(10));
    EXPECT_TRUE(Reports().empty());
    EXPECT_FALSE(f.Ensure(11));  // a truncated structure: reported, read pointer at the end
    EXPECT_EQ(Reports(), std::vector<Seen>{FileError("File read error")});
    EXPECT_EQ(f.file.readPtr, f.file.dataEnd);
    // With the read pointer at the end, a parser that ignores the refusal gets the end of the data
    // instead of bytes beyond the block.
    EXPECT_EQ(f.Read(data.data(), 1), -1);
    f.Close();
}

// A parser's loop: Ensure(n), check the bytes at readPtr, advance. Record sizes vary up to the
// wrap area, so records straddle every buffer boundary.
TEST_F(FileTest, ParserPatternSeesEveryByteInOrder) {
    struct Sizes {
        int32_t buffer, wrap, record;
    };
    // The first row asks for the defaults, where a record may fill the 2048-byte wrap area. In the
    // others the longest record equals the requested wrap size, since the unread part of a record
    // is what a refill has to move.
    const Sizes cases[] = {{0, 0, 2048}, {1000, 300, 300}, {256, 256, 256}};
    const int32_t total = 30011;
    std::string path = WriteTemp("records.bin", PatternBytes(total));
    for (const Sizes& c : cases) {
        SCOPED_TRACE(testing::Message() << "buffer " << c.buffer << " wrap " << c.wrap);
        mFile f;
        f.SetBufferSizes(c.buffer, c.wrap);
        ASSERT_TRUE(f.OpenFile(path.c_str()));
        int32_t offset = 0;
        // Steps through uneven sizes from 1 to the record limit without random numbers, so a
        // failure repeats. With a limit of 300 the sizes begin 1, 21, 161, 241.
        for (int32_t step = 1; offset < total; step = (step * 7 + 13) % c.record + 1) {
            int32_t n = std::min(step, total - offset);
            ASSERT_TRUE(f.Ensure(n));
            ASSERT_EQ(f.ReadOffset(), offset);
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(f.file.readPtr[i], Pattern(offset + i)) << "offset " << offset + i;
            }
            // The parser consumes data by moving the pointer itself. No call tells the file about
            // it, so ReadOffset must derive the offset from readPtr, which the next pass checks.
            f.file.readPtr += n;
            offset += n;
        }
        EXPECT_TRUE(Reports().empty());
        f.Close();
    }
}

TEST_F(FileTest, BufferSizesAreRoundedAndBounded) {
    struct Case {
        int32_t buffer, wrap, wantBuffer, wantWrap;
    };
    // Zero and negative sizes select the defaults. Others are rounded up to a multiple of 4 (1001
    // to 1004, 601 to 604), small ones are raised to 512, the buffer is made at least as large as
    // the wrap area (4096 with a wrap of 8192 becomes 8192), and the buffer is capped at 64 MiB.
    const Case cases[] = {
        {0, 0, 8192, 2048},  {-5, -1, 8192, 2048},     {1001, 601, 1004, 604},
        {100, 10, 512, 512}, {4096, 8192, 8192, 8192}, {0x7fffffff, 0, 1 << 26, 2048},
    };
    for (const Case& c : cases) {
        mFile f;
        f.SetBufferSizes(c.buffer, c.wrap);
        EXPECT_EQ(f.file.bufferSize, c.wantBuffer) << c.buffer << "," << c.wrap;
        EXPECT_EQ(f.file.wrapSize, c.wantWrap) << c.buffer << "," << c.wrap;
    }

    std::string path = WriteTemp("a.bin", PatternBytes(10));
    mFile f;
    f.SetBufferSizes(1000, 600);
    ASSERT_TRUE(f.OpenFile(path.c_str()));
    EXPECT_EQ(f.file.bufferEnd - f.file.bufferStart, 1000);
    EXPECT_EQ(f.file.bufferStart - f.file.wrapStart, 600);
    // The sizes describe the block that is already allocated, so changing them now would make the
    // pointers and the sizes disagree.
    f.SetBufferSizes(4000, 400);  // ignored while open
    EXPECT_EQ(f.file.bufferSize, 1000);
    f.Close();
    // Close puts the defaults back. Special sizes last for one opening and must be set again
    // before the next OpenFile.
    EXPECT_EQ(f.file.bufferSize, 8192);
    EXPECT_EQ(f.file.wrapSize, 2048);
}

TEST_F(FileTest, SetBufferReadsStraightIntoTheCallersBlock) {
    std::string path = WriteTemp("samples.bin", PatternBytes(3000));
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str()));
    Bytes head(10);
    ASSERT_EQ(f.Read(head.data(), 10), 10);

    Bytes samples(500);
    // The file's own buffer already holds bytes past offset 10. They are dropped and the disk
    // position has to return to 10, so that the fill delivers bytes 10 to 509 into the caller's
    // block.
    f.SetBuffer(samples.data(), 500, 0);
    f.Refill(nullptr);
    EXPECT_EQ(f.file.dataEnd - f.file.readPtr, 500);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(samples[static_cast<size_t>(i)], Pattern(10 + i)) << i;
    }
    // Marks the 500 samples as used. Without this step the switch back to the file's own buffer
    // would count them as unread and deliver them again.
    f.file.readPtr += 500;
    f.SetBuffer(nullptr, 0, 0);
    uint8_t byte = 0;
    EXPECT_EQ(f.Read(&byte, 1), 1);
    EXPECT_EQ(byte, Pattern(510));

    // Switching with unread bytes drops them; they are read again afterwards.
    Bytes other(100);
    f.SetBuffer(other.data(), 100, 0);
    f.SetBuffer(nullptr, 0, 0);
    EXPECT_EQ(f.Read(&byte, 1), 1);
    EXPECT_EQ(byte, Pattern(511));
    EXPECT_TRUE(Reports().empty());
    f.Close();
}

TEST_F(FileTest, SetBufferOnAMemoryBlockChangesNothing) {
    Bytes data = PatternBytes(64);
    const Bytes original = data;
    Bytes callers(32, 0xEE);
    mFile f;
    ASSERT_TRUE(f.OpenMemory(data.data(), 64));
    f.Seek(7, 0);
    // A copy of the whole state, pointers included. Any switch of buffers on a memory block would
    // lose the link to the caller's data, as there is no disk to read it from again.
    const FileState before = f.file;
    f.SetBuffer(callers.data(), 32, 0);
    f.SetBuffer(nullptr, 0, 0);
    const FileState& after = f.file;
    EXPECT_EQ(after.readPtr, before.readPtr);
    EXPECT_EQ(after.dataStart, before.dataStart);
    EXPECT_EQ(after.dataEnd, before.dataEnd);
    EXPECT_EQ(after.wrapStart, before.wrapStart);
    EXPECT_EQ(after.bufferStart, before.bufferStart);
    EXPECT_EQ(after.bufferEnd, before.bufferEnd);
    EXPECT_EQ(after.bufferOffset, before.bufferOffset);
    EXPECT_EQ(after.position, before.position);
    EXPECT_EQ(f.ReadOffset(), 7);
    EXPECT_EQ(data, original);
    EXPECT_EQ(callers, Bytes(32, 0xEE));
    f.Close();
}

// Consecutive writes append at the position, and size follows it: 5 bytes and then 2 give 7 for
// both. The length on disk is checked after Close.
TEST_F(FileTest, WriteRaisesSizeAndPosition) {
    std::string path = directory + "/out.bin";
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str(), platform::kFileWrite | platform::kFileCreate));
    EXPECT_EQ(f.file.size, 0);
    EXPECT_EQ(f.Write("abcde", 5), 5);
    EXPECT_EQ(f.Write("fg", 2), 2);
    EXPECT_EQ(f.file.size, 7);
    EXPECT_EQ(f.file.position, 7);
    f.Close();
    EXPECT_EQ(std::filesystem::file_size(path), 7u);

    Bytes data(4, 1);
    ASSERT_TRUE(f.OpenMemory(data.data(), 4));
    // A refused write to a memory block returns -1, whereas a write on a closed file returns 0.
    EXPECT_EQ(f.Write("zz", 2), -1);  // a memory block is never written
    EXPECT_EQ(data, Bytes(4, 1));
    EXPECT_EQ(Reports(), std::vector<Seen>{FileError("File write error")});
    f.Close();
}

// The basic calls report when nothing is open, while the RIFF and keyword calls fail without a
// report; hence four reports for seven calls. The null keyword table shows that the closed state
// is tested before the table is looked at.
TEST_F(FileTest, OperationsOnAClosedFileReport) {
    mFile f;
    uint8_t byte = 0;
    EXPECT_EQ(f.Read(&byte, 1), 0);
    EXPECT_EQ(f.Refill(nullptr), nullptr);
    EXPECT_EQ(f.Write(&byte, 1), 0);
    EXPECT_EQ(f.Seek(0, 0), -1);
    EXPECT_FALSE(f.OpenRiff("WAVE"));
    EXPECT_FALSE(f.FindChunk("data"));
    EXPECT_EQ(f.ReadKeywordLine(nullptr), -1);
    EXPECT_EQ(Reports(),
              (std::vector<Seen>{FileError("File read error"), FileError("File read error"),
                                 FileError("File write error"), FileError("File seek error")}));
}

TEST_F(FileTest, CloseIsHarmlessAndDestroyingAnOpenFileWarns) {
    Bytes data = PatternBytes(16);
    {
        mFile f;
        f.Close();
        ASSERT_TRUE(f.OpenMemory(data.data(), 16));
        f.Close();
        f.Close();
        EXPECT_EQ(f.file.isOpen, 0);
        EXPECT_EQ(f.file.readPtr, nullptr);
    }
    EXPECT_TRUE(Reports().empty());

    std::string path = WriteTemp("open.bin", data);
    {
        mFile f;
        ASSERT_TRUE(f.OpenFile(path.c_str()));
        // Opening again closes the first file instead of leaking its block.
        ASSERT_TRUE(f.OpenFile(path.c_str()));
        // One live block after two openings proves that the first was released. The count drops to
        // 0 for OpenMemory because the object then works on the caller's bytes and needs no block
        // of its own.
        EXPECT_EQ(headless::LiveBlocks(), 1);
        ASSERT_TRUE(f.OpenMemory(data.data(), 16));
        EXPECT_EQ(headless::LiveBlocks(), 0);
        // Left open on purpose: the destructor has to warn, naming the path, and still free the
        // block. The earlier implicit closes raise no warning, so exactly one is expected.
        ASSERT_TRUE(f.OpenFile(path.c_str()));
    }
    EXPECT_EQ(Reports(), (std::vector<Seen>{{"mFile", WithPath("File not closed", path),
                                             platform::kIconExclamation}}));
    EXPECT_EQ(headless::LiveBlocks(), 0);
}

TEST_F(FileTest, OpenFileFailures) {
    std::string path = WriteTemp("there.bin", PatternBytes(16));
    std::string missing = directory + "/missing.bin";
    struct Case {
        const char* name;
        void (*inject)();
        bool useMissing;
        const char* message;
    };
    // One failure for successive stages of opening: getting the block, locking it, opening the
    // file. A later stage must undo the earlier ones, so the lock and open cases also check that
    // no block stays behind.
    const Case cases[] = {
        {"allocation", [] { headless::FailAllocation(1); }, false, "Out of memory"},
        {"lock", [] { headless::FailNextLock(); }, false, "Mem lock error"},
        {"open", [] {}, true, "File open error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::ClearReports();
        // The injected failure is used up by the attempt below, which lets the second OpenFile on
        // the same object succeed.
        c.inject();
        const std::string& which = c.useMissing ? missing : path;
        mFile f;
        EXPECT_FALSE(f.OpenFile(which.c_str()));
        EXPECT_EQ(Reports(), std::vector<Seen>{FileError(WithPath(c.message, which))});
        EXPECT_EQ(f.file.isOpen, 0);
        EXPECT_EQ(f.file.size, 0);
        EXPECT_EQ(headless::LiveBlocks(), 0);
        // The object is usable afterwards.
        EXPECT_TRUE(f.OpenFile(path.c_str()));
        f.Close();
    }
}

TEST_F(FileTest, FailingDiskReadUsesWhatCameAndSeekRecovers) {
    std::string path = WriteTemp("big.bin", PatternBytes(20000));
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str()));
    // Armed after opening, so it strikes the first fill, which happens in Read. The failed call
    // returns 0 with a report, and the following one returns -1 because the buffer is empty.
    headless::FailDiskRead(1);
    Bytes got(100);
    EXPECT_EQ(f.Read(got.data(), 100), 0);
    EXPECT_EQ(Reports(), std::vector<Seen>{FileError(WithPath("File read error", path))});
    EXPECT_EQ(f.Read(got.data(), 100), -1);  // nothing came: the data is at its end

    // Seek makes the object usable again: it must not treat the empty buffer as holding offset
    // 300, but has to load from there.
    EXPECT_EQ(f.Seek(300, 0), 300);
    EXPECT_EQ(f.Read(got.data(), 100), 100);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(got[static_cast<size_t>(i)], Pattern(300 + i)) << "byte " << i;
    }
    f.Close();
}

// ---- RIFF navigation ----------------------------------------------------------------------

using testbytes::Chunk;
using testbytes::Join;
using testbytes::List;
using testbytes::Riff;
using testbytes::Typed;

// Every RIFF case runs on a memory block and on a disk file.
class RiffTest : public FileTest, public testing::WithParamInterface<bool> {
  protected:
    void Open(const Bytes& bytes) {
        // The member copy keeps the bytes alive for the whole test, since a memory file points
        // into them. The assertions here leave just this helper when they fail, not the calling
        // test.
        image = bytes;
        if (GetParam()) {
            ASSERT_TRUE(f.OpenMemory(image.data(), static_cast<int32_t>(image.size())));
        } else {
            path = WriteTemp("riff.bin", bytes);
            ASSERT_TRUE(f.OpenFile(path.c_str()));
        }
    }

    void TearDown() override {
        // The file is a member and outlives TearDown, so an open disk file would otherwise still
        // hold its block when the base class counts them.
        f.Close();
        FileTest::TearDown();
    }

    // Returns the next bytes without consuming them, so the offset checks after it still see the
    // start of the chunk data. Ensure comes first because on disk the bytes may straddle two
    // fills.
    std::string DataAtReadPtr(size_t n) {
        EXPECT_TRUE(f.Ensure(static_cast<int32_t>(n)));
        return std::string(reinterpret_cast<const char*>(f.file.readPtr), n);
    }

    Bytes image;
    std::string path;
    mFile f;
};

// Ends at the first zero byte, so size fields with zeros in them have to go through Raw, which
// takes the length from the array instead.
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}
// Bytes of a literal that may hold zero bytes (without its terminator).
template <size_t N>
Bytes Raw(const char (&text)[N]) {
    return Bytes(text, text + N - 1);
}

TEST_P(RiffTest, OddChunkIsSkippedWithItsPad) {
    Open(Riff("TEST", Join({Chunk("odd ", Text("abc")), Chunk("data", Text("DATA"))})));
    ASSERT_TRUE(f.OpenRiff("TEST"));
    EXPECT_EQ(f.chunkEnds[0], static_cast<int32_t>(image.size()));
    ASSERT_TRUE(f.FindChunk("data"));
    // 12 bytes of form header, then 12 for the odd chunk (8 header, 3 data, 1 pad), then the
    // 8-byte header of "data": offset 32. Its 4 bytes end at 36. Forgetting the pad would read the
    // next header one byte early.
    EXPECT_EQ(f.ReadOffset(), 12 + 12 + 8);
    EXPECT_EQ(f.lastChunkSize, 4u);
    EXPECT_EQ(f.lastChunkEnd, 36);
    EXPECT_EQ(DataAtReadPtr(4), "DATA");
    EXPECT_TRUE(Reports().empty());
}

TEST_P(RiffTest, AbsentChunkLeavesTheReadPositionAtTheLevelsEnd) {
    Open(Riff("TEST", Join({Chunk("aaaa", Text("12345")), Chunk("bbbb", Text("1"))})));
    ASSERT_TRUE(f.OpenRiff("TEST"));
    EXPECT_FALSE(f.FindChunk("none"));
    // The end is offset 36, one past the last byte, which a plain Seek refuses on a memory block.
    // The search has to get there by another way and without a report. It also runs forward only,
    // so "aaaa" is not found again.
    EXPECT_EQ(f.ReadOffset(), static_cast<int32_t>(image.size()));
    EXPECT_FALSE(f.FindChunk("aaaa"));  // nothing is found past the end either
    EXPECT_TRUE(Reports().empty());     // the end of a memory block is no seek error here
}

TEST_P(RiffTest, ChunkBeyondItsLevelEndsTheSearchThere) {
    // "big " claims 100 bytes but carries 2. Its data starts at 32 and would end at 132, far past
    // the list's end at 34, so the search must stop at 34 and leave the following "data" chunk to
    // the outer level.
    Bytes inner = testbytes::Writer{}.Tag("outr").Raw(Chunk("big ", Text("xy"), 100)).bytes;
    Open(Riff("TEST", Join({Chunk("LIST", inner), Chunk("data", Text("ok"))})));
    ASSERT_TRUE(f.OpenRiff("TEST"));
    ASSERT_TRUE(f.FindList("outr"));
    EXPECT_EQ(f.riffDepth, 1);
    EXPECT_EQ(f.chunkEnds[1], 12 + 8 + static_cast<int32_t>(inner.size()));
    EXPECT_FALSE(f.FindChunk("data"));
    EXPECT_EQ(f.ReadOffset(), f.chunkEnds[1]);
    EXPECT_EQ(f.Ascend(), f.chunkEnds[1]);
    EXPECT_EQ(f.riffDepth, 0);
    ASSERT_TRUE(f.FindChunk("data"));
    EXPECT_EQ(DataAtReadPtr(2), "ok");
}

// Shows the order of calls a RIFF parser needs. FindList enters a list, FindChunk stops at a
// chunk's data, SeekChunkEnd moves on to the next header, and Ascend leaves the list at its end.
TEST_P(RiffTest, NestedListsAndListsOfOtherTypesSkippedWhole) {
    // A movie-like layout: the decoy "movi" inside "INFO" must not be entered.
    Bytes strl = List("strl", Join({Chunk("strh", Text("SH")), Chunk("strf", Text("SFx"))}));
    Bytes hdrl = List("hdrl", Join({Chunk("avih", Text("HEAD")), strl}));
    Bytes info = List(
        "INFO", Join({Chunk("ISFT", Text("tool")), List("movi", Chunk("00dc", Text("decoy!")))}));
    Bytes movi = List(
        "movi", Join({Chunk("00dc", Text("frame0")), List("rec ", Chunk("01wb", Text("snd")))}));
    Open(Riff("AVI ", Join({hdrl, info, Chunk("JUNK", Text("12345")), movi,
                            Chunk("idx1", Text("index"))})));

    ASSERT_TRUE(f.OpenRiff("AVI "));
    ASSERT_TRUE(f.FindList("hdrl"));
    ASSERT_TRUE(f.FindChunk("avih"));
    EXPECT_EQ(DataAtReadPtr(4), "HEAD");
    // FindChunk left the read position on the data. Searching from there would take "HEAD" for a
    // chunk header.
    f.SeekChunkEnd();
    ASSERT_TRUE(f.FindList("strl"));
    EXPECT_EQ(f.riffDepth, 2);
    ASSERT_TRUE(f.FindChunk("strh"));
    f.SeekChunkEnd();
    ASSERT_TRUE(f.FindChunk("strf"));
    EXPECT_EQ(f.lastChunkSize, 3u);
    EXPECT_EQ(DataAtReadPtr(3), "SFx");
    // Ascend returns the end of the list it leaves, and that entry stays in chunkEnds after the
    // depth drops, so the comparison holds whichever argument is evaluated first.
    EXPECT_EQ(f.Ascend(), f.chunkEnds[2]);
    EXPECT_FALSE(f.FindList("strl"));  // no second stream in this header
    const int32_t hdrlEnd = 12 + static_cast<int32_t>(hdrl.size());
    EXPECT_EQ(f.Ascend(), hdrlEnd);
    EXPECT_EQ(f.riffDepth, 0);

    // At this level "INFO" is passed over by its size. If its contents were searched, the decoy
    // list would be found and "00dc" would hold "decoy!".
    ASSERT_TRUE(f.FindList("movi"));
    // The 14 is the "JUNK" chunk: 8 header bytes, 5 data bytes and 1 pad.
    const int32_t moviStart = hdrlEnd + static_cast<int32_t>(info.size()) + 14;
    EXPECT_EQ(f.chunkEnds[1], moviStart + static_cast<int32_t>(movi.size()));
    ASSERT_TRUE(f.FindChunk("00dc"));
    EXPECT_EQ(DataAtReadPtr(6), "frame0");
    f.SeekChunkEnd();
    ASSERT_TRUE(f.FindList("rec "));
    ASSERT_TRUE(f.FindChunk("01wb"));
    // Leaves "rec " and then "movi". Each call moves to the end of its list by itself, so no
    // SeekChunkEnd is needed before looking for "idx1".
    f.Ascend();
    f.Ascend();
    ASSERT_TRUE(f.FindChunk("idx1"));
    EXPECT_EQ(DataAtReadPtr(5), "index");
    EXPECT_TRUE(Reports().empty());
}

TEST_P(RiffTest, FormChecks) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
        int32_t formEnd;  // chunkEnds[0] after the attempt, -1 when not recorded
    };
    // The form's end is recorded once the RIFF header is accepted, even if the form type then
    // differs; a bad or cut header leaves it alone. A size of 0xffffffff plus the header exceeds a
    // signed 32-bit offset and is held at 0x7fffffff. None of these cases is reported.
    const Case cases[] = {
        {"good", Riff("WAVE", Text("")), true, 12},
        {"other form", Riff("AVI ", Text("")), false, 12},
        {"not riff", Join({Text("RIFX"), Riff("WAVE", Text(""))}), false, -1},
        {"too short", Raw("RIFF\4\0\0\0WA"), false, -1},
        {"empty", Bytes(), false, -1},
        {"huge size", Join({Text("RIFF\xff\xff\xff\xff"), Text("WAVE")}), true, 0x7fffffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.Close();
        // A marker that no recorded end can equal, so an attempt that leaves the entry untouched
        // can be told apart.
        f.chunkEnds[0] = -1;
        Open(c.bytes);
        EXPECT_EQ(f.OpenRiff("WAVE"), c.opens);
        EXPECT_EQ(f.chunkEnds[0], c.formEnd);
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_P(RiffTest, NestingStopsAtNineLevels) {
    // Each level ends with a 10-byte tail chunk, so every list ends 10 bytes before its parent.
    Bytes body = Chunk("leaf", Text("x"));
    // Eleven lists, more than the nine that can be entered, so the refusal comes from the depth
    // limit and not from running out of lists.
    for (int i = 0; i < 11; ++i) {
        body = List("nest", Join({body, Chunk("tail", Text("t"))}));
    }
    Open(Riff("TEST", body));
    ASSERT_TRUE(f.OpenRiff("TEST"));
    for (int depth = 1; depth <= mFile::kMaxRiffDepth; ++depth) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        ASSERT_TRUE(f.FindList("nest"));
        EXPECT_EQ(f.riffDepth, depth);
        // The outermost list fills the form, so both end at the same offset. Deeper lists end 10
        // bytes sooner because of the tail chunk: 8 header bytes, 1 data byte and 1 pad.
        EXPECT_EQ(f.chunkEnds[depth], f.chunkEnds[depth - 1] - (depth == 1 ? 0 : 10));
    }
    // The refused descent must leave offset and chunk end as they were; a parser can then still
    // treat the tenth list as an ordinary chunk, as the search for "LIST" does.
    const int32_t offset = f.ReadOffset();
    const int32_t chunkEnd = f.lastChunkEnd;
    EXPECT_FALSE(f.FindList("nest"));  // a tenth level has no room
    EXPECT_EQ(f.riffDepth, mFile::kMaxRiffDepth);
    EXPECT_EQ(f.ReadOffset(), offset);
    EXPECT_EQ(f.lastChunkEnd, chunkEnd);
    // Chunks of the ninth level are still found.
    EXPECT_TRUE(f.FindChunk("LIST"));
    for (int depth = mFile::kMaxRiffDepth; depth > 0; --depth) {
        EXPECT_EQ(f.Ascend(), f.chunkEnds[depth]) << "depth " << depth;
    }
    EXPECT_EQ(f.riffDepth, 0);
    // With no list left to leave, Ascend goes to the end of the form and the depth stays at 0
    // instead of turning negative, which would index before chunkEnds.
    EXPECT_EQ(f.Ascend(), static_cast<int32_t>(image.size()));
    EXPECT_EQ(f.riffDepth, 0);
}

TEST_P(RiffTest, TruncatedAndOversizedChunksEndTheSearch) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The first two forms claim 0x40 bytes, more than is present. In the huge chunk the data
    // starts at offset 20, and 20 + 0xffffffff in 32 bits is 19: a wrapped sum would send the
    // search backwards, where it could loop or find "data".
    const Case cases[] = {
        // The form claims more than the file holds; the chunk header is cut.
        {"cut header", Join({Raw("RIFF\x40\0\0\0TEST"), Raw("abcd\x02\0")})},
        // A chunk reaching past the end of the file.
        {"cut data", Join({Raw("RIFF\x40\0\0\0TEST"), Chunk("abcd", Text("12"), 1000)})},
        // Sizes near 4 GiB must not wrap the offsets around.
        {"huge chunk", Join({Text("RIFF\xff\xff\xff\xffTEST"),
                             Chunk("abcd", Text("12"), 0xffffffff), Chunk("data", Text("no"))})},
        {"huge list",
         Join({Text("RIFF\xff\xff\xff\xffTEST"), Typed("LIST", "othr", Text("zz"), 0xfffffffe),
               Chunk("data", Text("no"))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.Close();
        Open(c.bytes);
        ASSERT_TRUE(f.OpenRiff("TEST"));
        EXPECT_FALSE(f.FindChunk("data"));
        // However large the claimed sizes are, the search must stop within the bytes that exist,
        // and the later calls on that spent level must fail quietly.
        EXPECT_LE(f.ReadOffset(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_FALSE(f.FindList("want"));
        EXPECT_FALSE(f.SkipChunk());
        EXPECT_GE(f.Ascend(), 0);
    }
    EXPECT_TRUE(Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, RiffTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param) {
                             // Names the runs by source, as in Sources/RiffTest.FormChecks/Memory,
                             // so a failure shows which one broke.
                             return param.param ? "Memory" : "Disk";
                         });

// ---- The bounded reader -------------------------------------------------------------------

// Over a memory block (true) and over a disk file with the smallest buffers (false), where
// takes straddle many refills.
class BoundedReaderTest : public FileTest, public testing::WithParamInterface<bool> {
  protected:
    void Open(int32_t size) {
        bytes = PatternBytes(size);
        if (GetParam()) {
            ASSERT_TRUE(f.OpenMemory(bytes.data(), size));
        } else {
            // Sizes have to be set before opening. The wrap area also limits what a single take
            // can carry over a refill.
            f.SetBufferSizes(mFile::kMinimumWrapSize, mFile::kMinimumWrapSize);
            const std::string path = WriteTemp("reader.bin", bytes);
            ASSERT_TRUE(f.OpenFile(path.c_str()));
        }
    }

    void TearDown() override {
        f.Close();
        FileTest::TearDown();
    }

    Bytes bytes;
    mFile f;
};

TEST_P(BoundedReaderTest, TakesEveryByteInOrderWithTheFileInStep) {
    const int32_t total = 5003;
    Open(total);
    ASSERT_EQ(f.MoveTo(3), 3);
    // Starts at offset 3 with a budget of 5000, so reader and file count from different origins; a
    // reader that mistook one for the other would fail at the first take.
    BoundedReader in(f, total - 3);
    int32_t offset = 3;
    // After the first single byte the takes run from 37 to 336 bytes, beginning 38, 75, 112, so
    // they meet the refills at changing places.
    for (int32_t step = 1; offset < total; step = step % 300 + 37) {
        const int32_t n = std::min(step, total - offset);
        SCOPED_TRACE(testing::Message() << n << " bytes at " << offset);
        const uint8_t* p = in.Take(n);
        ASSERT_NE(p, nullptr);
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(p[i], Pattern(offset + i)) << "offset " << offset + i;
        }
        offset += n;
        // Take moves the file itself, not a private copy of the position, so code may go back to
        // using the file directly after a reader.
        ASSERT_EQ(f.ReadOffset(), offset);
        ASSERT_EQ(in.Remaining(), total - offset);
    }
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Take(1), nullptr) << "the budget is spent";
    EXPECT_TRUE(Reports().empty());

    // The next reader starts where the file stands.
    ASSERT_EQ(f.MoveTo(1000), 1000);
    BoundedReader again(f, total - 1000);
    // The low byte comes first. Pattern gives 27 at 1000 and 58 at 1001, so the value is 27 + 58 *
    // 256 = 14875.
    EXPECT_EQ(again.TakeLE16(), Pattern(1000) | Pattern(1001) << 8);
}

TEST_P(BoundedReaderTest, TheBudgetBindsAndTheFirstMissFailsForGood) {
    Open(1000);
    BoundedReader in(f, 10);
    EXPECT_TRUE(in.HaveData(10));
    // Asking is free: a negative answer does not fail the reader, and the take after it still
    // works.
    EXPECT_FALSE(in.HaveData(11));
    EXPECT_EQ(in.TakeLE32(), LoadLE32(bytes.data()));
    EXPECT_EQ(in.Take(7), nullptr);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.Take(1), nullptr) << "inside the budget, but the reader has failed";
    // A failed reader hands out null or zero without touching the file, so a parser may read a
    // group of fields and test Failed once afterwards. 4 of the 10 bytes were taken, which leaves
    // 6 and the file at offset 4.
    EXPECT_EQ(in.TakeLE16(), 0);
    EXPECT_EQ(in.Remaining(), 6);
    EXPECT_EQ(f.ReadOffset(), 4) << "a take that fails moves nothing";
}

TEST_P(BoundedReaderTest, CopyAndSkipConsumeWhatTheyAreToldAcrossPieces) {
    Open(3000);
    BoundedReader in(f, 3000);
    ASSERT_TRUE(in.Skip(700));
    Bytes copied(100, 0);
    // Consumes 1500 bytes but stores no more than the 100 that fit the destination. The offset is
    // then 700 + 1500 = 2200 with 800 left, so one byte more than that fails.
    ASSERT_TRUE(in.Copy(copied.data(), 1500, 100));  // only the first 100 are kept
    EXPECT_EQ(copied, Bytes(bytes.begin() + 700, bytes.begin() + 800));
    EXPECT_EQ(f.ReadOffset(), 2200);
    EXPECT_EQ(in.Remaining(), 800);
    EXPECT_FALSE(in.Skip(801));
    EXPECT_TRUE(in.Failed());
}

INSTANTIATE_TEST_SUITE_P(Sources, BoundedReaderTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "Memory" : "Disk";
                         });

// ---- Keyword lines ------------------------------------------------------------------------

const char* const kKeywords[] = {"NOP", "LABEL", ":", "SPEED", ""};

struct Line {
    int32_t index;
    std::string argument;
    bool operator==(const Line& other) const {
        return index == other.index && argument == other.argument;
    }
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << "{" << line.index << ", \"" << line.argument << "\"}";
}

// Reads every keyword line. The argument is taken up to its zero byte; on a memory block the
// last argument may end at the block's end instead.
std::vector<Line> ReadAll(mFile& f, int limit = 1000) {
    std::vector<Line> lines;
    for (int i = 0; i < limit; ++i) {
        int32_t index = f.ReadKeywordLine(kKeywords);
        if (index < 0) {
            EXPECT_EQ(f.ReadKeywordLine(kKeywords), -1);  // the end stays the end
            return lines;
        }
        // At the end of a disk file the terminating zero may lie beyond dataEnd but still inside
        // the buffer. A memory block has no spare byte behind it, so there the search must stop at
        // dataEnd.
        const uint8_t* end = (f.file.isMemory & 1) ? f.file.dataEnd : f.file.bufferEnd;
        const uint8_t* p = f.file.readPtr;
        while (p < end && *p != 0) {
            ++p;
        }
        if (!(f.file.isMemory & 1)) {
            EXPECT_LT(p, end) << "a disk file's argument is always terminated";
        }
        lines.push_back({index, std::string(reinterpret_cast<const char*>(f.file.readPtr),
                                            reinterpret_cast<const char*>(p))});
    }
    ADD_FAILURE() << "ReadKeywordLine did not reach the end";
    return lines;
}

struct KeywordCase {
    const char* name;
    std::string text;
    std::vector<Line> lines;
};

// Texts with the index and argument expected from each call. "LABEL SPEED 5" yields two entries
// because the argument is scanned again: first "SPEED 5", then "5". A keyword inside a comment or
// a longer word does not count. The text with zero bytes is given its length of 13, since a plain
// literal would end at the first zero.
std::vector<KeywordCase> KeywordCases() {
    return {
        {"table",
         "// a comment with SPEED 1\nspeed = 40\nSPEEDY 3\n:start\nnop\nLABEL\tloop\n",
         {{3, "40"}, {2, "start"}, {0, ""}, {1, "loop"}}},
        {"letter case and delimiters", "Speed=7\r\nsPeEd\t\t= 9\r\n", {{3, "7"}, {3, "9"}}},
        {"argument is scanned again",
         "LABEL SPEED 5\n::x\n",
         {{1, "SPEED 5"}, {3, "5"}, {2, ":x"}, {2, "x"}}},
        {"argument as long as a path may be",
         "SPEED " + std::string(mFile::kArgumentLimit, 'x') + "\nNOP 1\n",
         {{3, std::string(mFile::kArgumentLimit, 'x')}, {0, "1"}}},
        {"long comment skipped whole", "//" + std::string(90, 'a') + " SPEED 5\nNOP\n", {{0, ""}}},
        {"long word skipped whole", std::string(80, 'a') + "SPEED 5\nNOP 1\n", {{0, "1"}}},
        {"comment after an argument",
         "SPEED 3 // note NOP\nLABEL x",
         {{3, "3 // note NOP"}, {1, "x"}}},
        {"no line end at the end", "NOP\nSPEED 12", {{0, ""}, {3, "12"}}},
        {"keyword at the very end", "SPEED", {{3, ""}}},
        {"zero bytes are line ends", std::string("\0\0SPEED 1\0NOP", 13), {{3, "1"}, {0, ""}}},
        {"empty", "", {}},
        {"only blanks", " \t\r\n\n  ", {}},
        {"only a comment", "//", {}},
        {"single slash", "/", {}},
    };
}

class KeywordTest : public FileTest, public testing::WithParamInterface<bool> {};

TEST_P(KeywordTest, Table) {
    const bool memory = GetParam();
    for (const KeywordCase& c : KeywordCases()) {
        SCOPED_TRACE(c.name);
        // An exact-size allocation, so any access past the block is caught.
        std::unique_ptr<uint8_t[]> block(new uint8_t[c.text.size() + (c.text.empty() ? 1 : 0)]);
        // A writable copy is needed because the reader ends an argument by storing a zero over the
        // line end, also in a memory block.
        std::memcpy(block.get(), c.text.data(), c.text.size());
        mFile f;
        if (memory) {
            ASSERT_TRUE(f.OpenMemory(block.get(), static_cast<int32_t>(c.text.size())));
        } else {
            std::string path = WriteTemp("keywords.txt", Bytes(c.text.begin(), c.text.end()));
            ASSERT_TRUE(f.OpenFile(path.c_str()));
        }
        EXPECT_EQ(ReadAll(f), c.lines);
        f.Close();
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_P(KeywordTest, TooLongArgumentIsReportedAndItsLinePassedOver) {
    // Three characters longer than the limit. The "NOP 2" behind it must not be found either,
    // since the rest of that line is passed over with the argument.
    const std::string path = "C:\\" + std::string(mFile::kArgumentLimit, 'p');
    const std::string text = "NOP 1\nSPEED " + path + " NOP 2\nLABEL x\n";
    Bytes block(text.begin(), text.end());
    mFile f;
    if (GetParam()) {
        ASSERT_TRUE(f.OpenMemory(block.data(), static_cast<int32_t>(block.size())));
    } else {
        f.SetBufferSizes(1000, 512);  // the line straddles a refill
        ASSERT_TRUE(f.OpenFile(WriteTemp("long_argument.txt", block).c_str()));
    }
    EXPECT_EQ(ReadAll(f), (std::vector<Line>{{0, "1"}, {1, "x"}}));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].caption, "mFile");
    // The detail is the line's text cut to 40 characters: 6 for "SPEED " and 34 of the path.
    EXPECT_EQ(Reports()[0].text, "Value out of range:SPEED " + path.substr(0, 34));
    f.Close();
}

TEST_P(KeywordTest, LinesAcrossBufferBoundaries) {
    // Enough lines of varying length that keywords, delimiters and arguments straddle every
    // refill of the buffer (and the whole text lies beyond what one look-ahead would see).
    std::string text;
    std::vector<Line> want;
    for (int i = 0; i < 3000; ++i) {
        std::string pad(static_cast<size_t>(i % 23), ' ');
        std::string argument = std::to_string(i) + std::string(static_cast<size_t>(i % 7), 'z');
        text +=
            (i % 5 == 0 ? "// skip SPEED 0\n" : "") + pad + "SPEED" + pad + "=" + argument + "\n";
        want.push_back({3, argument});
    }
    std::unique_ptr<uint8_t[]> block(new uint8_t[text.size()]);
    std::memcpy(block.get(), text.data(), text.size());
    mFile f;
    if (GetParam()) {
        ASSERT_TRUE(f.OpenMemory(block.get(), static_cast<int32_t>(text.size())));
    } else {
        f.SetBufferSizes(1000, 256);
        std::string path = WriteTemp("long.txt", Bytes(text.begin(), text.end()));
        ASSERT_TRUE(f.OpenFile(path.c_str()));
    }
    // The default limit of 1000 calls would stop before the 3000 lines are through.
    EXPECT_EQ(ReadAll(f, 5000), want);
    EXPECT_TRUE(Reports().empty());
    f.Close();
}

TEST_P(KeywordTest, TableEndsAtAnEmptyOrNullEntry) {
    // The null entry hides "SPEED", so the first line of the text matches nothing and is skipped.
    const char* const shortTable[] = {"NOP", nullptr, "SPEED", ""};
    std::string text = "SPEED 1\nNOP 2\n";
    Bytes block(text.begin(), text.end());
    mFile f;
    ASSERT_TRUE(f.OpenMemory(block.data(), static_cast<int32_t>(block.size())));
    EXPECT_EQ(f.ReadKeywordLine(shortTable), 0);
    // The newline after "2" has become a zero in the block, which is what makes the argument
    // usable as a C string.
    EXPECT_STREQ(reinterpret_cast<const char*>(f.file.readPtr), "2");
    EXPECT_EQ(f.ReadKeywordLine(shortTable), -1);
    f.Close();
}

INSTANTIATE_TEST_SUITE_P(Sources, KeywordTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "Memory" : "Disk";
                         });

TEST_F(FileTest, KeywordReadFailureEndsTheText) {
    std::string text;
    // Gives 16890 bytes, more than one 8192-byte fill, so the reader has to go back to the disk
    // after the failure is armed.
    for (int i = 0; i < 2000; ++i) {
        text += "NOP " + std::to_string(i) + "\n";
    }
    std::string path = WriteTemp("nops.txt", Bytes(text.begin(), text.end()));
    mFile f;
    ASSERT_TRUE(f.OpenFile(path.c_str()));
    EXPECT_EQ(f.ReadKeywordLine(kKeywords), 0);
    headless::FailDiskRead(1);
    // Starts at 1 for the line read before the failure was armed; that call also made the first
    // fill. The bound of 5000 ends the loop if the reader never reports the end.
    int lines = 1;
    while (f.ReadKeywordLine(kKeywords) >= 0 && lines < 5000) {
        ++lines;
    }
    EXPECT_LT(lines, 2000);  // the text stops where the failed fill left it
    EXPECT_EQ(Reports(), std::vector<Seen>{FileError(WithPath("File read error", path))});
    f.Close();
}

}  // namespace
