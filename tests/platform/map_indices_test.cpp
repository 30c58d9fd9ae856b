// The row kernel of the true-colour present: both of its kernels against the plain rule.
#include "platform/truecolor/map_indices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// At lengths around the 16-pixel steps, from aligned and unaligned starts, with uniform and
// mixed stretches (the background broken by sprite-like runs, a stretch whose first index is
// its only odd one out): every pixel is its table colour and nothing is written past the row.
TEST(MapIndices, BothKernelsTurnIndicesIntoTableColours) {
    uint32_t table[256];
    for (int i = 0; i < 256; ++i) {
        table[i] = 0x010203u * static_cast<uint32_t>(i) ^ 0x5A0000u;
    }
    std::vector<uint8_t> in(1937);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = (i / 40) % 3 == 0 ? static_cast<uint8_t>(i * 37) : 0;
    }
    in[160] = 9;  // a group of sixteen that is uniform but for its first index
    const truecolor::MapKernel kernels[] = {truecolor::MapKernel::Best,
                                            truecolor::MapKernel::Portable};
    for (truecolor::MapKernel kernel : kernels) {
        for (int count : {0, 1, 4, 15, 16, 17, 33, 130, 1920, 1937}) {
            for (int offset : {0, 3, 160}) {
                if (offset + count > static_cast<int>(in.size())) {
                    continue;
                }
                for (int shift : {0, 1}) {  // the row starting on and off 16 bytes
                    std::vector<uint32_t> out(static_cast<size_t>(count) + 5, 0xDEADBEEFu);
                    truecolor::MapIndices(out.data() + shift, in.data() + offset, count, table,
                                          kernel);
                    for (int x = 0; x < count; ++x) {
                        ASSERT_EQ(out[shift + x], table[in[offset + x]])
                            << "kernel " << static_cast<int>(kernel) << " count " << count
                            << " offset " << offset << " x " << x;
                    }
                    for (size_t x = 0; x < out.size(); ++x) {
                        if (x < static_cast<size_t>(shift) ||
                            x >= static_cast<size_t>(shift + count)) {
                            ASSERT_EQ(out[x], 0xDEADBEEFu) << "written outside " << count;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
