/*
 * Turns palette frames into a looping FLC file. The header is reserved first and its size and
 * offset fields are patched once the frame records exist. Chunk bodies are encoded on their own,
 * then wrapped with chunk and frame headers. For later frames the changed lines are found first,
 * then the changed spans within a line, and those are packed as two-pixel words. The two packers
 * use opposite signs: a positive count means a run in the run-length chunk, but a literal copy in
 * the line delta.
 */
#include "tools/assetgen/flic_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/assetgen/le_bytes.h"

namespace assetgen {
namespace {

constexpr uint16_t kFlcMagic = 0xAF12;
constexpr uint16_t kFrameMagic = 0xF1FA;
constexpr uint16_t kColor256 = 4;
constexpr uint16_t kLineDelta = 7;
constexpr uint16_t kRunLength = 15;
constexpr int kHeaderSize = 128;
constexpr int kFrameHeaderSize = 16;
constexpr int kChunkHeaderSize = 6;

// Overwrites bytes that already exist, low byte first; the vector must reach past at + 1.
void Poke16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Poke32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Poke16(out, at, v & 0xFFFF);
    Poke16(out, at + 2, v >> 16);
}

std::vector<uint8_t> EncodeColor256(const Palette& palette) {
    std::vector<uint8_t> body;
    Put16(body, 1);     // one packet
    body.push_back(0);  // skip no entries
    body.push_back(0);  // count 0 means all 256
    for (const Rgb& c : palette) {
        body.push_back(c.r);
        body.push_back(c.g);
        body.push_back(c.b);
    }
    return body;
}

void AppendChunk(std::vector<uint8_t>& frame, uint16_t type, const std::vector<uint8_t>& body) {
    size_t size = kChunkHeaderSize + body.size();
    // The stored size includes the pad byte, so a reader lands on the next chunk: a 5-byte body
    // gives 6 + 5 = 11, stored as 12.
    size_t padded = size + (size & 1);
    Put32(frame, static_cast<uint32_t>(padded));
    Put16(frame, type);
    frame.insert(frame.end(), body.begin(), body.end());
    if (padded != size) {
        frame.push_back(0);
    }
}

// A frame record: the 16-byte header (size, magic, chunk count, reserved) and its chunks.
std::vector<uint8_t> FrameRecord(
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> frame;
    // Placeholder for the record size, which is patched below once the chunks are in.
    Put32(frame, 0);
    Put16(frame, kFrameMagic);
    Put16(frame, static_cast<uint32_t>(chunks.size()));
    // Fills the reserved bytes from 8 up to 16. Without chunks this bare header is the whole
    // record.
    frame.resize(kFrameHeaderSize, 0);
    for (const auto& [type, body] : chunks) {
        AppendChunk(frame, type, body);
    }
    Poke32(frame, 0, static_cast<uint32_t>(frame.size()));
    return frame;
}

// Runs of at least three equal bytes are worth a packet of their own.
int RunLength(const uint8_t* row, int from, int width, int limit) {
    int n = 1;
    while (from + n < width && n < limit && row[from + n] == row[from]) {
        ++n;
    }
    return n;
}

// The left pixel is the low byte. An index must stay below width / 2, or the second pixel is read
// past the row.
uint16_t Word(const uint8_t* row, int word) {
    return static_cast<uint16_t>(row[2 * word] | (row[2 * word + 1] << 8));
}

// Packets of one line, covering words [begin, end): runs of three or more equal words
// become fills, the rest literal copies; at most 127 words per packet.
void AppendPackets(std::vector<uint8_t>& out, const uint8_t* row, int begin, int end, int firstSkip,
                   int& packets) {
    // The first packet carries the distance from the previous span; later ones follow directly and
    // skip 0.
    int skip = firstSkip;
    int w = begin;
    while (w < end) {
        int run = 1;
        while (w + run < end && run < 127 && Word(row, w + run) == Word(row, w)) {
            ++run;
        }
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(skip));
            // A negative count marks a fill: 5 equal words are stored as 0xFB and then the word
            // once. The limit of 127 keeps the count within a signed byte.
            out.push_back(static_cast<uint8_t>(-run));
            out.push_back(row[2 * w]);
            out.push_back(row[2 * w + 1]);
            w += run;
        } else {
            int start = w;
            int n = 0;
            // Copies until three equal words lie ahead: A B B B becomes a literal A and a fill of
            // three B. The first word is sure to be taken, because its run was found shorter than
            // 3, so the outer loop advances.
            while (w < end && n < 127) {
                int ahead = 1;
                while (w + ahead < end && ahead < 3 && Word(row, w + ahead) == Word(row, w)) {
                    ++ahead;
                }
                if (ahead >= 3) {
                    break;
                }
                ++w;
                ++n;
            }
            out.push_back(static_cast<uint8_t>(skip));
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), row + 2 * start, row + 2 * (start + n));
        }
        skip = 0;
        ++packets;
    }
}

// One line's packets; false when nothing on the line changed.
bool EncodeDeltaLine(const uint8_t* before, const uint8_t* after, int width,
                     std::vector<uint8_t>& out) {
    const int words = width / 2;
    // With an odd width the last pixel belongs to no word and is compared by itself: at width 5,
    // words 0 and 1 cover pixels 0 to 3.
    const bool oddChanged = (width & 1) && before[width - 1] != after[width - 1];
    std::vector<uint8_t> body;
    int packets = 0;
    int column = 0;  // in words
    int w = 0;
    while (w < words) {
        if (Word(before, w) == Word(after, w)) {
            ++w;
            continue;
        }
        // A span of changed words; gaps of a single unchanged word are copied along, which
        // costs no more than a new packet header.
        int end = w + 1;
        while (end < words) {
            if (Word(before, end) != Word(after, end)) {
                // With words 2 and 4 changed, the span grows to 3, bridges word 3 and ends at 5.
                // Two unchanged words in a row end it.
                ++end;
            } else if (end + 1 < words && Word(before, end + 1) != Word(after, end + 1)) {
                end += 2;
            } else {
                break;
            }
        }
        // Counted in pixels, from the end of the previous span.
        int skip = 2 * (w - column);
        // The column skip is one byte: longer gaps are crossed with empty packets.
        while (skip > 254) {
            body.push_back(254);
            body.push_back(0);
            ++packets;
            skip -= 254;
        }
        AppendPackets(body, after, w, end, skip, packets);
        column = end;
        w = end;
    }
    if (packets == 0 && !oddChanged) {
        return false;
    }
    if (oddChanged) {
        // The top bits 10 mark a last-pixel word, with the pixel in the low byte: 0x2A gives
        // 0x802A. It has to precede the packet count, whose top bits are 00.
        Put16(out, 0x8000u | after[width - 1]);
    }
    // May be 0, when the odd last pixel is the sole change on the line.
    Put16(out, static_cast<uint32_t>(packets));
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeRunLength(const uint8_t* pixels, int width, int height) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * width;
        size_t countAt = out.size();
        out.push_back(0);
        int packets = 0;
        int x = 0;
        while (x < width) {
            int run = RunLength(row, x, width, 127);
            // A run that reaches the end of the line is taken even when short: two equal pixels
            // cost 2 bytes as a run and 3 as a literal.
            if (run >= 3 || run == width - x) {
                out.push_back(static_cast<uint8_t>(run));
                out.push_back(row[x]);
                x += run;
            } else {
                int start = x;
                // The row 5 5 5 5 1 2 gives the run 04 05 and then the literal FE 01 02. The first
                // pixel here has a run below 3, so x moves on.
                while (x < width && x - start < 127 && RunLength(row, x, width, 3) < 3) {
                    ++x;
                }
                out.push_back(static_cast<uint8_t>(-(x - start)));
                out.insert(out.end(), row + start, row + x);
            }
            ++packets;
        }
        // Readers go by the width; the count is kept for those that do not.
        out[countAt] = static_cast<uint8_t>(packets > 255 ? 0 : packets);
    }
    return out;
}

std::vector<uint8_t> EncodeLineDelta(const uint8_t* previous, const uint8_t* current, int width,
                                     int height) {
    std::vector<uint8_t> lines;
    int coded = 0;
    int pendingSkip = 0;
    for (int y = 0; y < height; ++y) {
        size_t at = static_cast<size_t>(y) * width;
        std::vector<uint8_t> line;
        if (!EncodeDeltaLine(previous + at, current + at, width, line)) {
            // Unchanged lines are held back until a changed one follows, so those at the bottom
            // are dropped. Two equal frames give a body of just the zero count.
            ++pendingSkip;
            continue;
        }
        // A skip word is the negated line count; its top bits (11) mark it as a skip.
        while (pendingSkip > 0) {
            // 16384 lines is the most one word can skip: 0x10000 - 16384 is 0xC000, the lowest
            // value with both top bits set. A skip of 3 is 0xFFFD.
            int step = std::min(pendingSkip, 16384);
            Put16(lines, static_cast<uint32_t>(0x10000 - step));
            pendingSkip -= step;
        }
        lines.insert(lines.end(), line.begin(), line.end());
        // Skip words are not counted, just the lines that have packets or a last pixel.
        ++coded;
    }
    std::vector<uint8_t> body;
    Put16(body, static_cast<uint32_t>(coded));
    body.insert(body.end(), lines.begin(), lines.end());
    return body;
}

std::vector<uint8_t> EncodeFlic(const FlicAnimation& animation) {
    const int w = animation.width, h = animation.height;
    std::vector<uint8_t> file(kHeaderSize, 0);
    Poke16(file, 4, kFlcMagic);
    // The ring frame is left out of this count, although its record is written.
    Poke16(file, 6, static_cast<uint32_t>(animation.frames.size()));
    Poke16(file, 8, static_cast<uint32_t>(w));
    Poke16(file, 10, static_cast<uint32_t>(h));
    Poke16(file, 12, 8);  // bits per pixel
    Poke16(file, 14, 3);  // flags: finished and looped
    Poke32(file, 16, animation.speed);
    Poke16(file, 38, 1);  // aspect ratio 1:1
    Poke16(file, 40, 1);
    if (animation.frames.empty()) {
        Poke32(file, 0, static_cast<uint32_t>(file.size()));
        return file;
    }
    const auto& frames = animation.frames;
    std::vector<std::vector<uint8_t>> records;
    // Frame 0 is stored in full, since a player has no earlier picture to apply a delta to.
    records.push_back(FrameRecord({{kColor256, EncodeColor256(animation.palette)},
                                   {kRunLength, EncodeRunLength(frames[0].data(), w, h)}}));
    for (size_t i = 1; i < frames.size(); ++i) {
        records.push_back(FrameRecord(
            {{kLineDelta, EncodeLineDelta(frames[i - 1].data(), frames[i].data(), w, h)}}));
    }
    if (frames.size() == 1) {
        records.push_back(FrameRecord({}));
    } else {
        records.push_back(FrameRecord(
            {{kLineDelta, EncodeLineDelta(frames.back().data(), frames[0].data(), w, h)}}));
    }
    Poke32(file, 80, kHeaderSize);
    // Offset of the second record. After the ring frame, frame 0 is on screen again, so a looping
    // player continues here. In a one-frame animation this is the empty ring record.
    Poke32(file, 84, static_cast<uint32_t>(kHeaderSize + records[0].size()));
    for (const auto& record : records) {
        file.insert(file.end(), record.begin(), record.end());
    }
    Poke32(file, 0, static_cast<uint32_t>(file.size()));
    return file;
}

}  // namespace assetgen
