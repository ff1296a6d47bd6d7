#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace kartiva {

// The stored value `raw` of a pixel of `bytes` bytes (3 or 4) over and over, from a pixel's first
// byte: the 64 bytes from which one masked store writes a run of pixels of that value.
__attribute__((target("avx512f"))) inline __m512i RepeatedPixel(std::uint32_t raw, int bytes)
{
    alignas(64) std::uint8_t pattern[64];
    for (int i = 0; i < 64; ++i)
        pattern[i] = std::uint8_t(raw >> (8 * (i % bytes)));
    return _mm512_load_si512(pattern);
}

} // namespace kartiva
#endif
