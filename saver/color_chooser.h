// ColorChooser: picks the few colours a stage can show for pictures that have more. It is
// given the pictures' colours, each with a weight (how much of what is shown it covers), and
// answers up to `count` colours that stand for them: every colour itself when there are no
// more than that, otherwise the means of groups of alike colours (cut along the widest spread
// of the heaviest group, then refined by moving each colour to its nearest mean). The same
// colours in the same weights give the same answer.
//
// NearestColors then finds, for any colour, the nearest of a table's entries.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

// 0x00RRGGBB.
using Rgb = uint32_t;

constexpr Rgb MakeRgb(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<Rgb>(red) << 16 | static_cast<Rgb>(green) << 8 | blue;
}
constexpr Rgb RgbOf(const ColorEntry& entry) {
    return MakeRgb(entry.red, entry.green, entry.blue);
}
constexpr ColorEntry EntryOf(Rgb rgb) {
    return ColorEntry{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                      static_cast<uint8_t>(rgb >> 16), 0};
}

class ColorChooser {
  public:
    // Counts the colour with the weight (more of the same colour adds up); weights of 0 or
    // below count nothing.
    void Add(Rgb color, double weight);
    // Distinct colours added so far.
    size_t Distinct() const { return weights.size(); }
    // At most count colours standing for what was added, in ascending order; all of them,
    // exactly, when there are no more than count.
    std::vector<Rgb> Choose(int count) const;

  private:
    std::unordered_map<Rgb, double> weights;
};

class NearestColors {
  public:
    // Searches entries first ... last of table (256 entries, borrowed for the finder's life).
    NearestColors(const ColorEntry* table, int first, int last);
    // The index of the entry nearest to color (squared distance; ties to the lower index).
    int Find(Rgb color);

  private:
    const ColorEntry* table;
    int first;
    int last;
    std::unordered_map<Rgb, int> found;  // pictures repeat their colours
};
