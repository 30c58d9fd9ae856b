/*
 * Runs the image commands of orrelin-tool in process, through functions that take an argument list
 * and two streams, and checks their status, their text and the PNG files they write. Input files
 * are built in memory by the FLIC, GIF, BMP and PCX builders, saved by Write and handed over by
 * path, so a test can damage just the field it is about. The fixture opens a new out_ and err_ for
 * a test. Text adds up in a stream over the runs that share it and Slurp gives back all of it, so
 * tests that need one run's text open their own pair. The checks that read pictures back use
 * libpng and exist only where ORRELIN_HAVE_PNG is defined.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#endif

#if defined(ORRELIN_HAVE_PNG)
#include <png.h>
#endif

#include "platform/headless/headless.h"
#include "tests/images/flic_builder.h"
#include "tests/images/gif_builder.h"
#include "tests/images/picture_builders.h"
#include "tests/tools/stream_text.h"
#include "tools/orrelin_tool/image_file.h"
#include "tools/orrelin_tool/motion.h"
#include "tools/orrelin_tool/render.h"
#include "tools/orrelin_tool/stage.h"

namespace {

using flictest::Build;
using flictest::Color256;
using flictest::FlicFile;
using flictest::RunLengthOf;
using tooltest::Slurp;

// The result is not looked at, so a folder left over from an earlier run does no harm. The Windows
// call takes no mode; elsewhere 0777 is narrowed by the process's umask.
void MakeFolderForTest(const std::string& path) {
#ifdef _WIN32
    _mkdir(path.c_str());
#else
    mkdir(path.c_str(), 0777);
#endif
}

// Has exactly the type of the run pointer in EveryCommandExplainsItself, so render can stand in
// the same table as the other commands.
int RenderTo(const Arguments& arguments, std::FILE* out, std::FILE* err) {
    return RunRenderTo(arguments, out, err);
}

class ImageCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        // tmpfile opens for update, so the same stream takes the command's text and is then read
        // back; the system deletes the file when TearDown closes it.
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        dir_ = testing::TempDir();
        // The tests join names with "/" and compare whole printed paths, so a trailing slash here
        // would put "//" into the paths the tests build and expect.
        if (!dir_.empty() && dir_.back() == '/') {
            dir_.pop_back();
        }
    }
    void TearDown() override {
        std::fclose(out_);
        std::fclose(err_);
    }
    // Saves the bytes in the test folder and returns the path as the commands will print it. A
    // file of the same name is replaced. Binary mode keeps Windows from turning a 0x0A byte into
    // two bytes.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    // Two frames of 3 x 2: red then green pixels on entry 1.
    FlicFile TwoFrames() {
        FlicFile f;
        f.width = 3;
        f.height = 2;
        f.speed = 40;
        // Row by row this is 0 1 1 over 1 1 0: pixels (1, 0) and (1, 1) are on entry 1, while (0,
        // 0) stays on entry 0, which no palette chunk here sets.
        const std::vector<uint8_t> ones{0, 1, 1, 1, 1, 0};
        // Frame 1 holds only a palette chunk, so it turns green without new pixels and comes out
        // right only if frame 0 was decoded before it. The third record leads back from the last
        // frame to the first, as a FLIC file's ring frame does; the commands do not count it, so
        // the file has two frames.
        f.frames = {{Color256(1, {255, 0, 0}), RunLengthOf(ones, 3, 2)},
                    {Color256(1, {0, 255, 0})},
                    {Color256(1, {255, 0, 0})}};
        return f;
    }

    std::FILE* out_;
    std::FILE* err_;
    std::string dir_;
};

TEST_F(ImageCommands, InfoPrintsImageAndFrameInformation) {
    const std::string path = Write("o_info.FLC", Build(TwoFrames()));
    EXPECT_EQ(RunInfoTo({path}, out_, err_), 0);
    EXPECT_EQ(Slurp(out_),
              "type: FLC\nframes: 2\nsize: 3 x 2\nframe size: 3 x 2\ndelay: 40 ms\nbits: 8\n"
              "planes: 1\npalette: yes\ntransparent index: 0\n");
    EXPECT_EQ(Slurp(err_), "");
}

// Every failure is one line "orrelin-tool COMMAND: what went wrong: reason", in the tool's words
// (no class names of the framework), with the system's reason where the system refused.
TEST_F(ImageCommands, ErrorsSayWhatWentWrongAndWhy) {
    const std::vector<uint8_t> good = Build(TwoFrames());
    const std::string flc = Write("e_good.flc", good);
    // The name still ends in .fli, so a reader is found by extension and it is that reader which
    // turns the contents down.
    FlicFile wrongMagic = TwoFrames();
    wrongMagic.magic = 0x1111;
    const std::string bad = Write("e_bad.fli", Build(wrongMagic));
    // Cut inside the second frame's record header: the first frame is whole, the second is
    // not there ("Bad frame header", an error).
    const size_t secondFrame = 128 + flictest::FrameRecord(TwoFrames().frames[0]).size();
    const std::string cut =
        Write("e_cut.flc", std::vector<uint8_t>(good.begin(), good.begin() + secondFrame + 8));
    // The contents are a good FLC file; only the extension differs, which shows that the contents
    // are not used to pick a reader.
    const std::string unknown = Write("e_picture.xyz", good);
    const std::string missing = dir_ + "/e_missing.flc";
    const std::string out = dir_ + "/e_out";
    const std::string blocked = dir_ + "/e_blocked";  // frame_0000.png is a folder there
    MakeFolderForTest(blocked);
    // Opening a folder for writing fails with EISDIR even for a user whom permission bits do not
    // stop, so the case does not depend on who runs the tests.
    MakeFolderForTest(blocked + "/frame_0000.png");
    const std::string noFolder = flc + "/below";  // below a file

    struct Case {
        const char* what;
        int (*run)(const Arguments&, std::FILE*, std::FILE*);
        Arguments arguments;
        // 2 where the command line itself is wrong, 1 where the command line was understood but
        // the work failed or wrote nothing.
        int status;
        std::string message;  // the first line of the diagnostics
        bool systemReason;    // the reason is the C library's text, which differs by system
    };
    // The number cases sit just at the edges: a count of 0 is one below its lowest value, and
    // --first 2 is one past the last of frames 0 and 1. The latter is a well-formed number, so it
    // gives status 1 and not 2.
    const Case cases[] = {
        {"bad number",
         RunFramesTo,
         {flc, out, "--first", "x"},
         2,
         "orrelin-tool frames: bad --first 'x': not a whole number from 0 to 2147483647",
         false},
        {"number out of range",
         RunFramesTo,
         {flc, out, "--count", "0"},
         2,
         "orrelin-tool frames: bad --count '0': not a whole number from 1 to 2147483647",
         false},
        {"value missing",
         RunFramesTo,
         {flc, out, "--count"},
         2,
         "orrelin-tool frames: --count needs a value: a whole number from 1 to 2147483647",
         false},
        {"unknown option",
         RunFramesTo,
         {flc, out, "--colour", "1"},
         2,
         "orrelin-tool frames: unknown argument '--colour': the options are --first, --count",
         false},
        {"arguments missing",
         RunFramesTo,
         {flc},
         2,
         "orrelin-tool frames: missing arguments: give FILE and OUTDIR",
         false},
        {"no file", RunInfoTo, {}, 2, "orrelin-tool info: missing the file: give one FILE", false},
        {"missing file",
         RunInfoTo,
         {missing},
         1,
         "orrelin-tool info: cannot read '" + missing + "': " + std::strerror(ENOENT),
         true},
        {"not the type",
         RunInfoTo,
         {bad},
         1,
         "orrelin-tool info: cannot read '" + bad + "': File type error",
         false},
        {"no reader",
         RunInfoTo,
         {unknown},
         1,
         "orrelin-tool info: cannot read '" + unknown +
             "': no reader for its extension (known: .fli, .flc, .bmp, .pcx, .dcx, .avi, .gif)",
         false},
        {"folder cannot be made",
         RunFramesTo,
         {flc, noFolder},
         1,
         "orrelin-tool frames: cannot make the folder '" + noFolder +
             "': " + std::strerror(ENOTDIR),
         true},
        {"truncated file, info",
         RunInfoTo,
         {cut},
         1,
         "orrelin-tool info: '" + cut + "' is damaged at frame 1 of 2: Bad frame header",
         false},
        {"empty range",
         RunFramesTo,
         {flc, out, "--first", "2"},
         1,
         "orrelin-tool frames: warning: nothing written: --first 2 is past the last frame, 1",
         false},
#if defined(ORRELIN_HAVE_PNG)
        {"unwritable output",
         RunFramesTo,
         {flc, blocked},
         1,
         "orrelin-tool frames: cannot write '" + blocked +
             "/frame_0000.png': " + std::strerror(EISDIR),
         true},
        {"truncated file, frames",
         RunFramesTo,
         {cut, out},
         1,
         "orrelin-tool frames: '" + cut + "' is damaged at frame 1 of 2: Bad frame header",
         false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pair for each case, since text left by an earlier case would otherwise come first
        // and be taken for this one's first line.
        std::FILE* caseOut = std::tmpfile();
        std::FILE* caseErr = std::tmpfile();
        EXPECT_EQ(c.run(c.arguments, caseOut, caseErr), c.status);
        const std::string errors = Slurp(caseErr);
        // With no newline in the text, find gives npos and substr then takes the whole text, so an
        // unfinished line is still compared.
        const std::string first = errors.substr(0, errors.find('\n'));
        std::fclose(caseOut);
        std::fclose(caseErr);
#ifdef _WIN32
        // The C library's texts are the system's own there.
        const bool whole = !c.systemReason;
#else
        const bool whole = true;
#endif
        // Where the system's text is not compared, the message is cut just after its last ": ", so
        // "cannot read 'x': reason" becomes "cannot read 'x': ". The part naming the command and
        // the path is still checked in full.
        const std::string expected =
            whole ? c.message : c.message.substr(0, c.message.rfind(": ") + 2);
        if (c.message.back() == ' ' || !whole) {
            // The reason is the reader's (or the system's): only that there is one is checked.
            EXPECT_EQ(first.substr(0, expected.size()), expected) << errors;
            EXPECT_GT(first.size(), expected.size()) << errors;
        } else {
            EXPECT_EQ(first, expected) << errors;
        }
        // Holds in both directions: a wrong command line must bring the usage text, and a failure
        // while working must not bury its reason under it.
        EXPECT_EQ(errors.find("usage:") != std::string::npos, c.status == 2) << errors;
        EXPECT_EQ(errors.find("mImage"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("mFile"), std::string::npos) << errors;
    }
#if defined(ORRELIN_HAVE_PNG)
    // What was decoded of the damaged file is still written, the damaged frame included.
    const std::string kept = dir_ + "/e_kept";
    // Status 1 and two written files go together here: damage makes the run fail but does not stop
    // the output. The first use of out_ in this test, so the text is this run's alone.
    EXPECT_EQ(RunFramesTo({cut, kept}, out_, err_), 1);
    EXPECT_EQ(Slurp(out_), kept + "/frame_0000.png\n" + kept + "/frame_0001.png\n");
#endif
}

// -h and --help anywhere: the command's usage and explanation on the output, status 0.
TEST_F(ImageCommands, EveryCommandExplainsItself) {
    struct Case {
        const char* usage;
        int (*run)(const Arguments&, std::FILE*, std::FILE*);
    };
    const Case cases[] = {
        {"usage: orrelin-tool info", RunInfoTo},   {"usage: orrelin-tool frames", RunFramesTo},
        {"usage: orrelin-tool stage", RunStageTo}, {"usage: orrelin-tool motion", RunMotionTo},
        {"usage: orrelin-tool render", RenderTo},
    };
    for (const Case& c : cases) {
        // The second form puts -h after a file name that this test never creates. Status 0 and an
        // empty error stream therefore show that help is answered before the file is opened.
        for (const Arguments& arguments : {Arguments{"--help"}, Arguments{"a.flc", "-h"}}) {
            SCOPED_TRACE(std::string(c.usage) + " " + arguments.back());
            std::FILE* caseOut = std::tmpfile();
            std::FILE* caseErr = std::tmpfile();
            EXPECT_EQ(c.run(arguments, caseOut, caseErr), 0);
            const std::string text = Slurp(caseOut);
            // rfind with position 0 can match only at the start of the text, so this checks that
            // the output begins with the usage line.
            EXPECT_EQ(text.rfind(c.usage, 0), 0u) << text;
            EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 3) << "an explanation follows";
            EXPECT_EQ(Slurp(caseErr), "");
            std::fclose(caseOut);
            std::fclose(caseErr);
        }
    }
}

// A file of a kilobyte that claims a frame of a gigabyte is refused by its reader before
// anything is allocated, with the size it claims; nothing is written.
TEST_F(ImageCommands, FramesLargerThanAnyReaderTakesAreRefusedWithTheirSize) {
    picturetest::BmpFile bmp;
    bmp.width = 1;
    bmp.height = 1;
    bmp.colors.assign(256, ColorEntry{});
    bmp.rows = {{0}};
    std::vector<uint8_t> plainBmp = picturetest::BuildBmp(bmp);
    // Offsets 18 and 22 are the width and height in a BMP file: 14 bytes of file header, then the
    // 4-byte size of the information header. They are changed after building, so the file keeps
    // its single pixel while claiming 32768 x 32767 = 1073709056 of them, just under 2^30.
    picturetest::Set32(plainBmp, 18, 32768);
    picturetest::Set32(plainBmp, 22, 32767);
    bmp.compression = 1;
    bmp.rows.clear();
    // In run-length data 0, 1 ends the bitmap, so the file is complete although it paints no
    // pixel. The size has to be refused from the header alone.
    bmp.pixelData = {0, 1};
    std::vector<uint8_t> runLengthBmp = picturetest::BuildBmp(bmp);
    picturetest::Set32(runLengthBmp, 18, 32768);
    picturetest::Set32(runLengthBmp, 22, 32767);
    picturetest::PcxFile pcx;
    // xMax and yMax are the last column and row, not counts, so 65535 means 65536 pixels each way.
    // Their product is 2^32, which wraps to 0 in 32 bits.
    pcx.xMax = 65535;
    pcx.yMax = 65535;
    pcx.bytesPerLine = 65535;
    pcx.encoded = {0xC1, 0};
    FlicFile flic = TwoFrames();
    // The largest value a 16-bit field can hold; FLIC stores the width and height themselves, so
    // the size reported is 65535 and not one more as for PCX.
    flic.width = 65535;
    flic.height = 65535;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* size;
    } cases[] = {
        {"z_plain.bmp", plainBmp, "32768 x 32767"},
        {"z_rle.bmp", runLengthBmp, "32768 x 32767"},
        {"z_huge.pcx", picturetest::BuildPcx(pcx), "65536 x 65536"},
        {"z_huge.flc", Build(flic), "65535 x 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure that the fixture is still a small file with a large claim, as a builder that
        // really laid out the claimed rows would defeat the test.
        ASSERT_LT(c.bytes.size(), 1200u);
        const std::string path = Write(c.name, c.bytes);
        const std::string refused =
            "cannot read '" + path + "': Value out of range (" + c.size + ")\n";
        std::FILE* caseOut = std::tmpfile();
        std::FILE* caseErr = std::tmpfile();
        EXPECT_EQ(RunInfoTo({path}, caseOut, caseErr), 1);
        EXPECT_EQ(Slurp(caseErr), "orrelin-tool info: " + refused);
        // A new error stream keeps the info message out of the next comparison. caseOut is kept on
        // purpose: its check at the end covers both commands.
        std::fclose(caseErr);
        caseErr = std::tmpfile();
        EXPECT_EQ(RunFramesTo({path, dir_ + "/z_out"}, caseOut, caseErr), 1);
        EXPECT_EQ(Slurp(caseErr), "orrelin-tool frames: " + refused);
        EXPECT_EQ(Slurp(caseOut), "") << "nothing written";
        std::fclose(caseOut);
        std::fclose(caseErr);
    }
    // A DCX page is refused when it is selected: the file opens, its page is damaged.
    const std::vector<uint8_t> page = picturetest::BuildPcx(pcx);
    // A DCX file starts with a 4-byte identifier and room for 1024 page offsets of 4 bytes each: 4
    // + 1024 * 4 = 4100, so the first page can start there. The resize fills the unused offsets
    // with zeros, and a zero ends the list, which leaves one page.
    std::vector<uint8_t> dcx;
    picturetest::Put32(dcx, 987654321);
    picturetest::Put32(dcx, 4100);
    dcx.resize(4100, 0);
    dcx.insert(dcx.end(), page.begin(), page.end());
    const std::string path = Write("z_huge.dcx", dcx);
    EXPECT_EQ(RunInfoTo({path}, out_, err_), 1);
    EXPECT_EQ(Slurp(err_),
              "orrelin-tool info: '" + path +
                  "' is damaged at frame 0 of 1: Value out of range (65536 x 65536)\n");
}

#if defined(ORRELIN_HAVE_PNG)
// The RGB value of pixel (x, y) of a PNG file.
std::vector<int> PngPixel(const std::string& path, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    // Set between begin and finish: begin fills in the file's own format, and finish converts to
    // the one found here. PNG_IMAGE_SIZE depends on it too, so the buffer must be sized
    // afterwards.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    // A row stride of 0 packs the rows without gaps, so in a picture 3 wide pixel (1, 1) starts at
    // (1 * 3 + 1) * 3 = 12.
    const size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

// The alpha of pixel (x, y) of a PNG file (255 where it has no alpha channel).
int PngAlpha(const std::string& path, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return -1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    return pixels[(static_cast<size_t>(y) * image.width + x) * 4 + 3];
}

// Needs only the header, so the pixels are never read. Without a finish call nothing else releases
// the read state, hence the explicit png_image_free; width and height stay in the struct after it.
std::vector<int> PngSize(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    png_image_free(&image);
    return {static_cast<int>(image.width), static_cast<int>(image.height)};
}

TEST_F(ImageCommands, FramesWritesEachFrameThroughItsPalette) {
    const std::string path = Write("o_frames.flc", Build(TwoFrames()));
    // Asking for five frames from frame 1 on yields the one that is left, with status 0. The file
    // name carries the frame's number in the animation, not its place in this run's output.
    ASSERT_EQ(RunFramesTo({path, dir_, "--first", "1", "--count", "5"}, out_, err_), 0);
    EXPECT_EQ(Slurp(out_), dir_ + "/frame_0001.png\n");
    // Green needs both frames: the pixel's index comes from frame 0, which is decoded but not
    // written, and its colour from frame 1's palette.
    EXPECT_EQ(PngPixel(dir_ + "/frame_0001.png", 1, 0), (std::vector<int>{0, 255, 0}));
    ASSERT_EQ(RunFramesTo({path, dir_}, out_, err_), 0);
    EXPECT_EQ(PngPixel(dir_ + "/frame_0000.png", 1, 1), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(PngPixel(dir_ + "/frame_0000.png", 0, 0), (std::vector<int>{0, 0, 0}));
}

TEST_F(ImageCommands, FramesMakesAMissingOutputFolder) {
    const std::string path = Write("o_folder.flc", Build(TwoFrames()));
    const std::string folder = dir_ + "/new_folder";
    ASSERT_EQ(RunFramesTo({path, folder, "--count", "1"}, out_, err_), 0);
    EXPECT_EQ(PngPixel(folder + "/frame_0000.png", 1, 1), (std::vector<int>{255, 0, 0}));
    // A folder that cannot be made (its parent is a file) fails without writing anything.
    EXPECT_EQ(RunFramesTo({path, path + "/below", "--count", "1"}, out_, err_), 1);
}

// Readers are picked by extension; a deep-colour picture has no palette and is written in the
// canvas's own colours, and each DCX page is a frame.
TEST_F(ImageCommands, PicturesByExtension) {
    picturetest::BmpFile bmp;
    bmp.width = 1;
    bmp.height = 1;
    bmp.bits = 24;
    // A 24-bit BMP stores blue, green, red, so these bytes are one red pixel. The mixed-case
    // extension of the file name checks that letter case does not matter when a reader is picked.
    bmp.rows = {{0, 0, 255}};
    const std::string bmpPath = Write("o_red.Bmp", picturetest::BuildBmp(bmp));
    ASSERT_EQ(RunFramesTo({bmpPath, dir_}, out_, err_), 0);
    EXPECT_EQ(PngPixel(dir_ + "/frame_0000.png", 0, 0), (std::vector<int>{255, 0, 0}));

    // Two pages of their own sizes: 2 x 1 in green, then 3 x 2.
    picturetest::PcxFile page;
    page.xMax = 1;
    page.bytesPerLine = 2;
    // In PCX a byte with its top two bits set is a run length in the low six, so 0xC2, 1 is two
    // bytes of value 1.
    page.encoded = {0xC2, 1};
    page.headerColors = {ColorEntry{0, 0, 0, 0}, ColorEntry{0, 200, 0, 0}};
    picturetest::PcxFile wide = page;
    wide.xMax = 2;
    wide.yMax = 1;
    // One byte more than the three pixels need. Each row is a run of four, and a reader that took
    // the padding byte for a pixel would shift the second row.
    wide.bytesPerLine = 4;
    wide.encoded = {0xC4, 1, 0xC4, 1};
    // ColorEntry starts with blue: 150 in the first place is read back below as RGB (0, 0, 150).
    wide.headerColors = {ColorEntry{0, 0, 0, 0}, ColorEntry{150, 0, 0, 0}};
    const std::vector<uint8_t> pcx = picturetest::BuildPcx(page);
    const std::vector<uint8_t> pcxWide = picturetest::BuildPcx(wide);
    std::vector<uint8_t> dcx;
    picturetest::Put32(dcx, 987654321);
    picturetest::Put32(dcx, 4100);
    // The second page follows the first directly, so its offset is 4100 plus the first page's
    // size. The offsets must be put in before the resize, which zeroes the rest of the table.
    picturetest::Put32(dcx, 4100 + static_cast<uint32_t>(pcx.size()));
    dcx.resize(4100, 0);
    dcx.insert(dcx.end(), pcx.begin(), pcx.end());
    dcx.insert(dcx.end(), pcxWide.begin(), pcxWide.end());
    const std::string dcxPath = Write("o_pages.dcx", dcx);
    ASSERT_EQ(RunFramesTo({dcxPath, dir_}, out_, err_), 0);
    // The first line is from the BMP run above, which shares out_. The DCX run then replaced that
    // run's frame_0000.png, so the checks below see page 0.
    EXPECT_EQ(Slurp(out_),
              dir_ + "/frame_0000.png\n" + dir_ + "/frame_0000.png\n" + dir_ + "/frame_0001.png\n");
    EXPECT_EQ(PngSize(dir_ + "/frame_0000.png"), (std::vector<int>{2, 1}));
    EXPECT_EQ(PngPixel(dir_ + "/frame_0000.png", 1, 0), (std::vector<int>{0, 200, 0}));
    EXPECT_EQ(PngSize(dir_ + "/frame_0001.png"), (std::vector<int>{3, 2}));
    EXPECT_EQ(PngPixel(dir_ + "/frame_0001.png", 2, 1), (std::vector<int>{0, 0, 150}));

    const std::string pcxPath = Write("o_page.pcx", pcx);
    ASSERT_EQ(RunInfoTo({pcxPath}, out_, err_), 0);
    EXPECT_NE(Slurp(out_).find("type: PCX\nframes: 1\nsize: 2 x 1\n"), std::string::npos);
    EXPECT_EQ(Slurp(err_), "");
}

// Every chunk type a FLIC frame may hold, one fixture each: frame 0 paints the picture red,
// frame 1 holds the chunk. Both commands decode every frame; only errors are damage, and a
// warning (the untested literal chunk, a chunk of no known type) is said once for its frame
// while decoding goes on.
TEST_F(ImageCommands, EveryFlicChunkTypeDecodesWithWarningsOnlyWhereDue) {
    using flictest::Chunk;
    // Six pixels on entry 2, which frame 0's palette makes green.
    const std::vector<uint8_t> green(6, 2);
    const struct {
        const char* name;
        bool flc;
        Chunk chunk;
        std::vector<int> pixel;  // frame 1's top-left pixel
        const char* warning;     // said for frame 1, or none
    } cases[] = {
        {"colour-256", true, Color256(1, {0, 0, 255}), {0, 0, 255}, nullptr},
        {"line delta",
         true,
         Chunk{7, flictest::Writer().U16(1).S16(1).U8(0).S8(1).U8(2).U8(2).bytes},
         {0, 255, 0},
         nullptr},
        {"colour-64",
         false,
         Chunk{11, flictest::Writer().U16(1).U8(1).U8(1).Raw({0, 0, 63}).bytes},
         {0, 0, 252},
         nullptr},
        {"byte delta",
         false,
         Chunk{12, flictest::Writer().U16(0).U16(1).U8(1).U8(0).S8(1).U8(2).bytes},
         {0, 255, 0},
         nullptr},
        {"black", true, Chunk{13, {}}, {0, 0, 0}, nullptr},
        {"run-length", true, RunLengthOf(green, 3, 2), {0, 255, 0}, nullptr},
        {"literal", true, Chunk{16, green}, {0, 255, 0}, "Not tested (LITERAL)"},
        {"stamp", true, Chunk{18, std::vector<uint8_t>(20, 0xEE)}, {255, 0, 0}, nullptr},
        {"no such type", true, Chunk{2, {1, 2, 3}}, {255, 0, 0}, "Bad chunk type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlicFile f;
        f.flc = c.flc;
        f.width = 3;
        f.height = 2;
        // Entries 0, 1 and 2 become black, red and green, and the six pixels go on entry 1. A
        // chunk that changes pixels and one that changes entry 1 can therefore both be seen at the
        // top left.
        f.frames = {{Color256(0, {0, 0, 0, 255, 0, 0, 0, 255, 0}),
                     RunLengthOf(std::vector<uint8_t>(6, 1), 3, 2)},
                    {c.chunk},
                    {}};
        const std::string path =
            Write(std::string("t_") + c.name + (c.flc ? ".flc" : ".fli"), Build(f));
        // Without the command's prefix, as info and frames must say the same apart from it. Being
        // compared whole, the text also shows that the warning is not repeated.
        const std::string said = c.warning == nullptr ? ""
                                                      : std::string("warning: '") + path +
                                                            "' frame 1: " + c.warning + "\n";
        std::FILE* infoOut = std::tmpfile();
        std::FILE* infoErr = std::tmpfile();
        EXPECT_EQ(RunInfoTo({path}, infoOut, infoErr), 0);
        EXPECT_EQ(Slurp(infoErr), said.empty() ? "" : "orrelin-tool info: " + said);
        std::fclose(infoOut);
        std::fclose(infoErr);
        std::FILE* framesOut = std::tmpfile();
        std::FILE* framesErr = std::tmpfile();
        const std::string folder = dir_ + "/t_" + c.name;
        EXPECT_EQ(RunFramesTo({path, folder}, framesOut, framesErr), 0);
        EXPECT_EQ(Slurp(framesOut), folder + "/frame_0000.png\n" + folder + "/frame_0001.png\n");
        EXPECT_EQ(Slurp(framesErr), said.empty() ? "" : "orrelin-tool frames: " + said);
        EXPECT_EQ(PngPixel(folder + "/frame_0000.png", 0, 0), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(PngPixel(folder + "/frame_0001.png", 0, 0), c.pixel);
        std::fclose(framesOut);
        std::fclose(framesErr);
    }
}

// A GIF's frames keep its transparency; info says its loop count and transparent index; the
// damage of the frame Open composes (frame 0) is still said as that frame's.
TEST_F(ImageCommands, GifFramesKeepTheirTransparency) {
    giftest::GifFile g;
    g.width = 3;
    g.height = 1;
    g.colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    g.loopCount = 2;
    giftest::Frame dot;
    // The dot covers only column 1 of a canvas 3 wide, so column 0 of frame 0 is left unpainted
    // and must come out with alpha 0.
    dot.left = 1;
    dot.pixels = {1};
    giftest::Frame row;
    row.width = 3;
    row.pixels = {0, 2, 3};
    g.frames = {dot, row};
    const std::string path = Write("o_sprite.gif", giftest::BuildGif(g));
    ASSERT_EQ(RunFramesTo({path, dir_}, out_, err_), 0);
    EXPECT_EQ(Slurp(err_), "");
    EXPECT_EQ(PngAlpha(dir_ + "/frame_0000.png", 0, 0), 0);
    EXPECT_EQ(PngAlpha(dir_ + "/frame_0000.png", 1, 0), 255);
    EXPECT_EQ(PngPixel(dir_ + "/frame_0000.png", 1, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(PngAlpha(dir_ + "/frame_0001.png", 0, 0), 255);
    EXPECT_EQ(PngPixel(dir_ + "/frame_0001.png", 2, 0), (std::vector<int>{255, 255, 255}));
    ASSERT_EQ(RunInfoTo({path}, out_, err_), 0);
    EXPECT_NE(Slurp(out_).find("type: GIF\nframes: 2\nsize: 3 x 1\n"), std::string::npos);
    // The four colours take indices 0 to 3, and 4 is the first index after them.
    EXPECT_NE(Slurp(out_).find("transparent index: 4\nloop count: 2\n"), std::string::npos);
    // Only the status and the silence of the command are checked; the picture it writes is not
    // read.
    ASSERT_EQ(RunStageTo({path, "--width", "40", "--height", "30", "--sprites", "2", "--steps",
                          "10", dir_ + "/o_sprite_stage.png"},
                         out_, err_),
              0);
    EXPECT_EQ(Slurp(err_), "");

    // The bytes are code size 2, a block of two bytes and the end mark. Codes start 3 bits wide,
    // lowest bits first, so 0xCC, 0x01 reads as 4 (clear), 1, 7. The table then holds codes up to
    // 5 and the next to be made is 6, so 7 cannot be valid.
    row.data = {2, 2, 0xCC, 0x01, 0};  // clear, 1, then a code the table does not hold
    g.frames = {row};
    const std::string damaged = Write("o_damaged.gif", giftest::BuildGif(g));
    EXPECT_EQ(RunInfoTo({damaged}, out_, err_), 1);
    EXPECT_EQ(RunFramesTo({damaged, dir_}, out_, err_), 1);
    // Both runs share err_, which was still empty before them, so the two messages stand in the
    // order of the calls.
    EXPECT_EQ(Slurp(err_), "orrelin-tool info: '" + damaged +
                               "' is damaged at frame 0 of 1: Value out of range\n" +
                               "orrelin-tool frames: '" + damaged +
                               "' is damaged at frame 0 of 1: Value out of range\n");
}

// Info names the BMP variant it read: header, compression, bit fields, row order.
TEST_F(ImageCommands, InfoNamesTheBmpVariant) {
    picturetest::BmpFile rle;
    rle.width = 2;
    rle.height = 1;
    rle.colors.assign(2, ColorEntry{});
    rle.compression = 1;
    // A run of two pixels on entry 1, then the 0, 1 pair that ends the bitmap.
    rle.pixelData = {2, 1, 0, 1};
    picturetest::BmpFile fields;
    fields.width = 1;
    fields.height = 1;
    fields.bits = 16;
    fields.headerSize = 124;
    fields.compression = 3;
    // Five bits of red, six of green and five of blue. No alpha mask is given, so info is expected
    // to print it as zero.
    fields.masks = {0xF800, 0x07E0, 0x001F};
    fields.topDown = true;
    fields.rows = {{0, 0}};
    const struct {
        const char* name;
        picturetest::BmpFile file;
        const char* variant;
    } cases[] = {
        {"o_rle.bmp", rle, "variant: 40-byte information header, run-length 8-bit, bottom-up\n"},
        {"o_fields.bmp", fields,
         "variant: 124-byte information header, bit fields (red 0000F800, green 000007E0, blue "
         "0000001F, alpha 00000000), top-down\n"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.name, picturetest::BuildBmp(c.file));
        ASSERT_EQ(RunInfoTo({path}, out_, err_), 0) << c.name;
        EXPECT_NE(Slurp(out_).find(c.variant), std::string::npos) << Slurp(out_);
    }
}
#endif

}  // namespace
