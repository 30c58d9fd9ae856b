// What the readers decode from every file they take in the generated assets and in the
// sample corpus (tests/corpus), hashed and compared with the checked-in table
// tests/golden/decoded.tsv: the frames of images, the played bytes of sounds. A reader change
// that changes a picture or a sound changes the table in the same commit, where review sees
// it: scripts/update-golden.sh writes the table anew (the test program does it when
// ORRELIN_GOLDEN_UPDATE names the table's path).
//
// A row per file gives what Open found (or why the file is refused), then a row per hashed
// frame (the hash of the frame's pixels and the palette in effect) or the sound's row, each
// with the reports raised on the way. Long files are sampled (see FramesToHash) to keep the
// test fast.
#include <gtest/gtest.h>
#include <algorithm>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/wav.h"
#include "core/bitmap.h"
#include "images/image.h"
#include "images/image_loader.h"
#include "platform/headless/headless.h"

namespace {

namespace fs = std::filesystem;

const char kTable[] = "tests/golden/decoded.tsv";
const char kAssets[] = "assets";
const char kCorpus[] = "tests/corpus";

// Table rows, each "name<TAB>what<TAB>result[<TAB>reports]"; names are "assets/..." and
// "corpus/...".
using Rows = std::vector<std::string>;

// A 64-bit multiply-xorshift hash over 8-byte words (the tail byte by byte): a changed byte
// changes it all but certainly, it is short enough to review, and it keeps up with
// 16-megapixel frames in a sanitizer build. Words are loaded little-endian on every target.
class Hash {
  public:
    void Add(const uint8_t* bytes, size_t count) {
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof(word));
            Mix(word);
        }
        for (; i < count; ++i) {
            Mix(bytes[i]);
        }
    }
    std::string Text() const {
        char text[17];
        std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
        return text;
    }

  private:
    void Mix(uint64_t word) {
        value = (value ^ word) * 0x100000001B3ull;
        value ^= value >> 31;
    }

    uint64_t value = 0xCBF29CE484222325ull;
};

// A delta-coded frame depends on every frame before it, so the last frame checks the whole
// chain; the first frames and every 16th in between say where a change starts.
bool FramesToHash(int32_t frame, int32_t count) {
    return frame < 8 || frame % 16 == 0 || frame == count - 1;
}

// The reports since the last call, joined. A detail that ends in the file's path (or the start
// of it, as long details are cut) has it written FILE, so the table does not depend on where
// the corpus lies.
std::string TakeReports(const std::string& path) {
    std::string joined;
    for (const headless::ReportRecord& report : headless::Reports()) {
        std::string text = report.text;
        const size_t colon = text.find(':');
        for (size_t at = colon == std::string::npos ? text.size() : colon + 1; at < text.size();
             ++at) {
            const size_t rest = text.size() - at;  // a lone "." is no path
            if (rest >= std::min<size_t>(path.size(), 12) && path.compare(0, rest, text, at) == 0) {
                text.replace(at, std::string::npos, "FILE");
                break;
            }
        }
        joined += (joined.empty() ? "" : " | ") + report.caption + ": " + text;
    }
    // One row a line, four columns a row, whatever a report says.
    for (char& c : joined) {
        c = c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    headless::ClearReports();
    return joined;
}

std::string Row(const std::string& name, const std::string& what, const std::string& result,
                const std::string& reports) {
    return name + "\t" + what + "\t" + result + (reports.empty() ? "" : "\t" + reports);
}

std::string FrameHash(const mBitmap& canvas, const FrameInfo& frame) {
    const BitmapFormat& f = canvas.format;
    Hash hash;
    for (int32_t y = 0; y < f.height; ++y) {
        hash.Add(f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep, static_cast<size_t>(f.width));
    }
    // Deep-colour pictures have no palette of their own: they were drawn into the canvas's.
    const ColorEntry* colors = frame.palette != nullptr ? frame.palette : canvas.GetColorTable();
    for (int i = 0; i < 256; ++i) {
        const uint8_t rgb[3] = {colors[i].red, colors[i].green, colors[i].blue};
        hash.Add(rgb, sizeof(rgb));
    }
    return hash.Text();
}

std::string TypeText(uint32_t tag) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
        if (c != '\0' && c != ' ') {
            text += c;
        }
    }
    return text;
}

// The sound of a WAVE file (or raw stream) as the player hands it to the device: played once
// through on the headless device, by the virtual clock, for at most kLongestSound.
constexpr uint32_t kLongestSound = 120000;  // milliseconds
constexpr uint32_t kSoundStep = 100;        // between pumps; what is played does not depend on it

void AddSoundRows(const std::string& path, const std::string& name, Rows* rows) {
    headless::Reset();
    mAudioWAV player;
    if (!player.OpenFile(path.c_str()) || player.ReadSoundHeader(0) != 1) {
        rows->push_back(Row(name, "open", "refused", TakeReports(path)));
        return;
    }
    const AudioFormat& format = *player.audioFormat;
    std::ostringstream opened;
    opened << "WAVE " << format.channels << "ch " << format.sampleRate << "Hz "
           << format.bitsPerSample << "-bit " << format.dataBytes << " bytes";
    rows->push_back(Row(name, "open", opened.str(), TakeReports(path)));
    if (player.Play(0, 1) == 0) {
        rows->push_back(Row(name, "sound", "not played", TakeReports(path)));
        return;
    }
    uint32_t elapsed = 0;
    for (; elapsed < kLongestSound && player.deviceInfo->playing; elapsed += kSoundStep) {
        headless::AdvanceClock(kSoundStep);
        headless::PumpMessages(1000);
    }
    const std::vector<uint8_t>& played = headless::PlayedWave();
    Hash hash;
    hash.Add(played.data(), played.size());
    std::string result = hash.Text() + " " + std::to_string(played.size()) + " bytes";
    if (player.deviceInfo->playing) {
        result += ", still playing";
        player.Stop();
    }
    rows->push_back(Row(name, "sound", result, TakeReports(path)));
}

// The rows of one file, decoded as the media tool's frames command does it: each frame drawn
// after a seek into an 8-bit canvas of the frame's size.
void AddImageRows(const std::string& path, const std::string& name, Rows* rows) {
    headless::Reset();
    std::unique_ptr<mImage> image(NewImageForFile(path.c_str()));
    if (image == nullptr) {
        return;  // not a file the readers take (the framework chooses by extension)
    }
    if (!image->OpenFile(path.c_str()) || !image->Open()) {
        rows->push_back(Row(name, "open", "refused", TakeReports(path)));
        return;
    }
    const ImageInfo& info = image->GetImageInfo();
    const FrameInfo& frame = image->GetFrameInfo();
    std::ostringstream opened;
    opened << TypeText(info.typeTag) << " " << info.frameCount << " frames " << frame.width << "x"
           << frame.height << " " << frame.bitsPerPixel << "-bit " << frame.delay << "ms";
    rows->push_back(Row(name, "open", opened.str(), TakeReports(path)));
    // Bottom-up, as readers keep their frames, so no reader turns its rows over for it.
    mBitmap canvas;  // outlives the image, which holds a use of it
    if (!canvas.Create(frame.width, frame.height, 8) || !image->SetTarget(&canvas)) {
        rows->push_back(Row(name, "target", "refused", TakeReports(path)));
        return;
    }
    for (int32_t k = 0; k < info.frameCount; ++k) {
        image->SeekFrame(k, 0);
        const bool drawn = image->Draw(0, 0, nullptr) >= 0;
        // A frame that raised a report gets its row too: tolerance changes show where they act.
        if (!drawn || !headless::Reports().empty() || FramesToHash(k, info.frameCount)) {
            const std::string result = drawn ? FrameHash(canvas, frame) : "not decoded";
            rows->push_back(Row(name, std::to_string(k), result, TakeReports(path)));
        }
        if (!drawn) {
            break;
        }
    }
    image->SetTarget(nullptr);
}

// The player has no chooser of its own: sounds are the files named .wav.
bool IsSound(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".wav";
}

// Every file below folder that a reader takes, named prefix + its path inside folder, in
// name order.
// Movies go through the platform's video decompressors: the table holds what the native ones
// make of them, and the Win32 system codecs take other formats (they have tests of their own).
bool ComparedHere(const std::string& name) {
#ifdef _WIN32
    const size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension != ".avi";
#else
    (void)name;
    return true;
#endif
}

Rows RowsOfFolder(const std::string& folder, const std::string& prefix) {
    std::map<std::string, std::string> files;  // name -> path
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // The oracles' reference pictures beside the samples ("x.bmp.png") are no samples.
        if (entry.is_regular_file() && entry.path().extension() != ".png" &&
            ComparedHere(entry.path().generic_string())) {
            const std::string inside = fs::relative(entry.path(), folder).generic_string();
            files[prefix + inside] = entry.path().generic_string();
        }
    }
    Rows rows;
    for (const auto& [name, path] : files) {
        if (IsSound(path)) {
            AddSoundRows(path, name, &rows);
        } else {
            AddImageRows(path, name, &rows);
        }
    }
    return rows;
}

bool CorpusPresent() {
    return fs::is_directory(kCorpus);
}

Rows ReadTable() {
    Rows rows;
    std::ifstream in(kTable);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            rows.push_back(line);
        }
    }
    return rows;
}

Rows WithPrefix(const Rows& rows, const std::string& prefix) {
    Rows out;
    for (const std::string& row : rows) {
        if (row.compare(0, prefix.size(), prefix) == 0 &&
            ComparedHere(row.substr(0, row.find('\t')))) {
            out.push_back(row);
        }
    }
    return out;
}

// The rows that differ, "- " for the table's and "+ " for what the readers give now; the
// first 60 of them.
std::string Differences(const Rows& expected, const Rows& actual) {
    const std::multiset<std::string> want(expected.begin(), expected.end());
    const std::multiset<std::string> got(actual.begin(), actual.end());
    Rows lines;
    for (const std::string& row : expected) {
        if (got.count(row) == 0) {
            lines.push_back("- " + row);
        }
    }
    for (const std::string& row : actual) {
        if (want.count(row) == 0) {
            lines.push_back("+ " + row);
        }
    }
    std::string out;
    for (size_t i = 0; i < lines.size() && i < 60; ++i) {
        out += lines[i] + "\n";
    }
    if (lines.size() > 60) {
        out += "... and " + std::to_string(lines.size() - 60) + " more\n";
    }
    return out;
}

void ExpectTable(const std::string& prefix, const Rows& actual) {
    const Rows expected = WithPrefix(ReadTable(), prefix);
    ASSERT_FALSE(expected.empty()) << kTable << " has no rows for " << prefix;
    EXPECT_TRUE(expected == actual) << "what the readers decode differs from " << kTable
                                    << " (- table, + now); if the change is meant, run "
                                       "scripts/update-golden.sh and commit the table:\n"
                                    << Differences(expected, actual);
}

const char kHeader[] =
    "# What the readers decode from the assets and the sample corpus: written by\n"
    "# scripts/update-golden.sh, checked by tests/golden/golden_test.cpp.\n"
    "# name\topen\twhat Open or ReadSoundHeader found, or refused\treports\n"
    "# name\tframe\thash of the pixels and the palette in effect, or not decoded\treports\n"
    "# name\tsound\thash and count of the bytes played, or not played\treports\n";

TEST(GoldenDecoding, Assets) {
    const Rows actual = RowsOfFolder(kAssets, "assets/");
    ASSERT_FALSE(actual.empty()) << "no image files in " << kAssets;
    if (const char* update = std::getenv("ORRELIN_GOLDEN_UPDATE")) {
        // The corpus rows are written with the assets so the table is whole in one pass.
        ASSERT_TRUE(CorpusPresent()) << "the corpus (" << kCorpus << ") is needed to write "
                                     << "the table";
        std::ofstream out(update, std::ios::binary | std::ios::trunc);
        out << kHeader;
        for (const Rows& part : {actual, RowsOfFolder(kCorpus, "corpus/")}) {
            for (const std::string& row : part) {
                out << row << "\n";
            }
        }
        ASSERT_TRUE(out.good()) << "cannot write " << update;
        return;
    }
    ExpectTable("assets/", actual);
}

TEST(GoldenDecoding, Corpus) {
    ASSERT_TRUE(CorpusPresent()) << kCorpus << " is not there";
    if (std::getenv("ORRELIN_GOLDEN_UPDATE") != nullptr) {
        GTEST_SKIP() << "written with the assets";
    }
    ExpectTable("corpus/", RowsOfFolder(kCorpus, "corpus/"));
}

}  // namespace
