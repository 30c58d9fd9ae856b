// orrelin-tool play's check before the Linux player takes over: every refusal one line in the
// tool's words, whatever is wrong with the file; what plays is handed on.
#ifndef _WIN32

#include "tools/orrelin_tool/play.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/byte_writers.h"
#include "tests/tools/stream_text.h"

namespace {

using testbytes::Bytes;
using testbytes::Chunk;
using testbytes::Riff;
using testbytes::Writer;
using tooltest::Slurp;

// The frame size and the bytes per second are derived: 2 channels of 16 bits at 22050 Hz give 4
// and 88200. Nothing is checked, so the tests can also build formats that must be refused.
Bytes FormatRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint32_t align = channels * bits / 8u;
    return Writer{}.U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits).bytes;
}

// The extensible record of the sub-format whose first word is kind (1 PCM, 3 float).
Bytes Extensible(uint16_t channels, uint16_t bits, uint32_t mask, uint16_t kind) {
    // The 22 counts the bytes that follow it: 2 for the valid bits, 4 for the mask and 16 for the
    // sub-format. The rate is fixed, so refusals of these files name 22050 Hz.
    Writer w;
    w.Raw(FormatRecord(0xFFFE, channels, 22050, bits)).U16(22).U16(bits).U32(mask).U16(kind);
    // Together with the kind word these 14 bytes make up the 16-byte sub-format.
    w.Raw({0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return w.bytes;
}

// The format goes before the samples, the order that the tool's refusal text asks for. Tests that
// need one of the chunks absent build the form themselves.
Bytes Wave(const Bytes& format, const Bytes& samples) {
    return Riff("WAVE", Writer{}.Raw(Chunk("fmt ", format)).Raw(Chunk("data", samples)).bytes);
}

// Tests write small sound files into the temporary folder, pass their paths to the check and look
// at its verdict and both texts. Only the check is called, so no test makes a sound.
class PlayCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testing::TempDir();
        // Write adds its own slash, and one test passes the folder itself as the file to play, so
        // a trailing slash is dropped.
        if (!dir_.empty() && dir_.back() == '/') {
            dir_.pop_back();
        }
    }
    // A file of the same name is overwritten, so names must differ within a test: all files are
    // written before the first check reads them.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir_ + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    struct Run {
        PlayCheck check;
        std::string out;
        std::string err;
    };
    Run Check(const Arguments& arguments) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        // Braced initializers are evaluated left to right, so the check has finished before either
        // stream is read. Arguments of an ordinary function call would have no such order.
        Run run{CheckPlayTo(arguments, out, err), Slurp(out), Slurp(err)};
        std::fclose(out);
        std::fclose(err);
        return run;
    }

    std::string dir_;
};

TEST_F(PlayCommand, RefusalsAreOneLineInTheToolsWords) {
    const Bytes samples(400, 0x80);
    const Bytes pcm16 = FormatRecord(1, 2, 22050, 16);
    const std::string noFormat =
        Write("p_nofmt.wav", Riff("WAVE", Writer{}.Raw(Chunk("data", samples)).bytes));
    const std::string noData =
        Write("p_nodata.wav", Riff("WAVE", Writer{}.Raw(Chunk("fmt ", pcm16)).bytes));
    // Ten bytes fall short of the 16 that a plain format record takes.
    const std::string shortFormat = Write("p_short.wav", Wave(Bytes(10, 0), samples));
    const std::string floats = Write("p_float.wav", Wave(FormatRecord(3, 1, 44100, 32), samples));
    const std::string deep = Write("p_24.wav", Wave(FormatRecord(1, 2, 48000, 24), samples));
    // The sub-format makes this one float, yet the expected refusal names the outer tag, 0xFFFE,
    // and not 3.
    const std::string extensibleFloats =
        Write("p_xfloat.wav", Wave(Extensible(1, 32, 0x4, 3), samples));
    const std::string empty = Write("p_empty.wav", Wave(pcm16, {}));
    // Without a header the bytes themselves are taken as format fields. The letter x is 0x78, so a
    // 16-bit field reads 0x7878 = 30840 and the 32-bit rate 0x78787878 = 2021161080, the numbers
    // in the expected line.
    const std::string raw = Write("p_raw.wav", Bytes(64, 'x'));
    const std::string missing = dir_ + "/p_missing.wav";
    const std::string cannot = "orrelin-tool play: cannot play '";
    // Status 2 stands for a wrong command line and 1 for a file that cannot be played. System
    // errors are spelled through strerror, so the expected wording follows the C library in use.
    const struct {
        const char* name;
        Arguments arguments;
        int status;
        std::string line;
    } cases[] = {
        {"no file", {}, 2, "orrelin-tool play: missing the file: give one FILE.wav"},
        {"two files", {raw, raw}, 2, "orrelin-tool play: too many arguments: give one FILE.wav"},
        {"an option",
         {raw, "--loud"},
         2,
         "orrelin-tool play: unknown argument '--loud': the options are none"},
        {"missing", {missing}, 1, cannot + missing + "': " + std::strerror(ENOENT)},
        {"a folder", {dir_}, 1, cannot + dir_ + "': " + std::strerror(EISDIR)},
        {"no \"fmt \" chunk",
         {noFormat},
         1,
         cannot + noFormat +
             "': its RIFF WAVE form has no \"fmt \" chunk followed by a \"data\" chunk"},
        {"no \"data\" chunk",
         {noData},
         1,
         cannot + noData +
             "': its RIFF WAVE form has no \"fmt \" chunk followed by a \"data\" chunk"},
        {"\"fmt \" too short", {shortFormat}, 1, cannot + shortFormat + "': Bad chunk type"},
        {"float samples",
         {floats},
         1,
         cannot + floats +
             "': its 32-bit 1-channel 44100 Hz samples (format tag 0x0003) are not what the "
             "output plays (PCM of 8 or 16 bits, 1 or 2 channels)"},
        {"24-bit samples",
         {deep},
         1,
         cannot + deep +
             "': its 24-bit 2-channel 48000 Hz samples (format tag 0x0001) are not what the "
             "output plays (PCM of 8 or 16 bits, 1 or 2 channels)"},
        {"extensible float samples",
         {extensibleFloats},
         1,
         cannot + extensibleFloats +
             "': its 32-bit 1-channel 22050 Hz samples (format tag 0xFFFE) are not what the "
             "output plays (PCM of 8 or 16 bits, 1 or 2 channels)"},
        {"no samples", {empty}, 1, cannot + empty + "': its data holds no samples"},
        {"no RIFF header",
         {raw},
         1,
         cannot + raw +
             "': not a RIFF WAVE file, and as a raw stream its 30840-bit 30840-channel "
             "2021161080 Hz samples (format tag 0x7878) are not what the output plays (PCM of "
             "8 or 16 bits, 1 or 2 channels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Run run = Check(c.arguments);
        EXPECT_FALSE(run.check.play);
        EXPECT_EQ(run.check.status, c.status);
        // Only the first line is compared, because usage text may follow it. Without a newline the
        // whole text is taken.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.line);
        // Usage must appear with status 2 and must be absent with status 1, where the command line
        // was right.
        EXPECT_EQ(run.err.find("usage:") != std::string::npos, c.status == 2) << run.err;
        EXPECT_EQ(run.err.find("mAudioWAV"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(PlayCommand, PlayableSoundsAreHandedToThePlayer) {
    const Bytes samples(400, 0x80);
    const std::string plain = Write("p_plain.wav", Wave(FormatRecord(1, 1, 11025, 8), samples));
    const std::string stereo =
        Write("p_xstereo.wav", Wave(Extensible(2, 16, 0x3, 1), samples));  // front left, right
    const std::string centre = Write("p_xmono.wav", Wave(Extensible(1, 8, 0x4, 1), samples));
    Bytes longer = Wave(FormatRecord(1, 1, 11025, 8), samples);
    // The size field sits at offset 40: 12 bytes of RIFF header, 8 + 16 for the format chunk and 4
    // for the data chunk's name. This holds only for the 16-byte record, not for the extensible
    // one. The file still has just 400 bytes of samples.
    testbytes::Set32(longer, 40, 100000);  // the data chunk claims more than the file holds
    const std::string cut = Write("p_cut.wav", longer);
    const struct {
        std::string path;
        std::string err;
    } cases[] = {
        {plain, ""},
        {stereo, ""},
        {centre, ""},
        {cut, "orrelin-tool play: warning: '" + cut + "': File read error\n"},
    };
    // A file cut short is still handed on, with a warning, while the whole ones must leave the
    // error stream empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Run run = Check({c.path});
        EXPECT_TRUE(run.check.play);
        EXPECT_EQ(run.check.path, c.path);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(PlayCommand, HelpIsNoFileName) {
    // The second list shows that -h counts even after a file name. The test creates no a.wav, so
    // help must not depend on the file.
    for (const Arguments& arguments : {Arguments{"--help"}, Arguments{"a.wav", "-h"}}) {
        SCOPED_TRACE(arguments.front());
        const Run run = Check(arguments);
        EXPECT_FALSE(run.check.play);
        EXPECT_EQ(run.check.status, 0);
        // Searching backwards from position 0 can match only at the very start, so the usage line
        // must come first.
        EXPECT_EQ(run.out.rfind("usage: orrelin-tool play FILE.wav\n", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace

#endif
