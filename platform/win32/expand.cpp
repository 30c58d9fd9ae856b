// 8-bit indices to 32-bit colours. The stage is mostly one colour (the background), so the
// vector kernel tests 16 indices at a time for a single value and then stores one broadcast
// colour; mixed stretches take one table look-up per pixel (there is no vector look-up in
// SSE2, and assembling looked-up values into vectors costs more than plain stores).
#include "platform/win32/expand.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define ORRELIN_SSE2_EXPAND 1
#include <emmintrin.h>
#endif

namespace platform::win32 {

namespace {

void PortableExpand(uint32_t* out, const uint8_t* in, int count, const uint32_t table[256]) {
    for (int x = 0; x < count; ++x) {
        out[x] = table[in[x]];
    }
}

#ifdef ORRELIN_SSE2_EXPAND
__attribute__((target("sse2"))) void Sse2Expand(uint32_t* out, const uint8_t* in, int count,
                                                const uint32_t table[256]) {
    int x = 0;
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
        PortableExpand(out + x, in + x, 16, table);
    }
    PortableExpand(out + x, in + x, count - x, table);
}

bool HaveSse2() {
    static const bool have = __builtin_cpu_supports("sse2");
    return have;
}
#endif

}  // namespace

void ExpandIndices(uint32_t* out, const uint8_t* in, int count, const uint32_t table[256],
                   ExpandKernel kernel) {
#ifdef ORRELIN_SSE2_EXPAND
    if (kernel == ExpandKernel::Best && HaveSse2()) {
        Sse2Expand(out, in, count, table);
        return;
    }
#endif
    PortableExpand(out, in, count, table);
}

}  // namespace platform::win32
