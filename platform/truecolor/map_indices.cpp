// The stage is mostly one colour (the background), so the vector kernel tests 16 indices at a
// time for a single value and then stores one broadcast colour. Mixed stretches take one table
// look-up per pixel and are stored four pixels at a time: the rows go to memory another
// process reads (the screen's server) and is rarely in this processor's cache, every store
// waits for its line, and a line that takes four stores instead of sixteen leaves room for
// more lines to be fetched at once.
#include "platform/truecolor/map_indices.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define ORRELIN_SSE2_MAP 1
#include <emmintrin.h>
#endif

namespace truecolor {

namespace {

void PortableMap(uint32_t* out, const uint8_t* in, int64_t count, const uint32_t table[256]) {
    for (int64_t x = 0; x < count; ++x) {
        out[x] = table[in[x]];
    }
}

#ifdef ORRELIN_SSE2_MAP
__attribute__((target("sse2"))) inline __m128i FourLooked(const uint8_t* in,
                                                          const uint32_t table[256]) {
    return _mm_set_epi32(static_cast<int>(table[in[3]]), static_cast<int>(table[in[2]]),
                         static_cast<int>(table[in[1]]), static_cast<int>(table[in[0]]));
}

__attribute__((target("sse2"))) void Sse2Map(uint32_t* out, const uint8_t* in, int64_t count,
                                             const uint32_t table[256]) {
    int64_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i first = _mm_set1_epi8(static_cast<char>(in[x]));
        __m128i* target = reinterpret_cast<__m128i*>(out + x);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(indices, first)) == 0xFFFF) {
            const __m128i color = _mm_set1_epi32(static_cast<int>(table[in[x]]));
            _mm_storeu_si128(target, color);
            _mm_storeu_si128(target + 1, color);
            _mm_storeu_si128(target + 2, color);
            _mm_storeu_si128(target + 3, color);
            continue;
        }
        _mm_storeu_si128(target, FourLooked(in + x, table));
        _mm_storeu_si128(target + 1, FourLooked(in + x + 4, table));
        _mm_storeu_si128(target + 2, FourLooked(in + x + 8, table));
        _mm_storeu_si128(target + 3, FourLooked(in + x + 12, table));
    }
    PortableMap(out + x, in + x, count - x, table);
}

bool HaveSse2() {
    static const bool have = __builtin_cpu_supports("sse2");
    return have;
}
#endif

}  // namespace

void MapIndices(uint32_t* out, const uint8_t* in, int64_t count, const uint32_t table[256],
                MapKernel kernel) {
#ifdef ORRELIN_SSE2_MAP
    if (kernel == MapKernel::Best && HaveSse2()) {
        Sse2Map(out, in, count, table);
        return;
    }
#endif
    PortableMap(out, in, count, table);
}

}  // namespace truecolor
