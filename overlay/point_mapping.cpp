#include "overlay/point_mapping.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// This file is compiled without contracting a product and a sum into one fused operation: the
// mappings of several numbers at once must round every step as QuickAxis does.

namespace kartiva {

std::int64_t RoundedCoordinate(Extended value, float origin, float cell)
{
    return static_cast<std::uint16_t>(RoundToInt64(Divide(Subtract(value, origin), cell)));
}

std::int64_t CellOf(Extended distance, float cell) { return FloorToInt64(Divide(distance, cell)); }

namespace {

#if defined(__x86_64__)
const bool kHasWideDoubles = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");

#define KARTIVA_WIDE_DOUBLES __attribute__((target("avx512f,avx512dq")))

// QuickAxis::Rounded or QuickAxis::Floor for eight numbers at once, each given by its digits and
// by the second 8 bytes of its ShortDecimal (the fraction digits, then the sign). The operations
// are QuickAxis's own, in the same order; a number with 16 or more fraction digits is left
// undecided. Returns the numbers decided and sets their results.
KARTIVA_WIDE_DOUBLES inline __mmask8 QuickLanes(__m512i digits, __m512i rest, const QuickAxis& axis, bool floor,
                                                __m512i& result)
{
    result = _mm512_setzero_si512();
    if (!axis.Usable())
        return 0;
    const __m512i fraction = _mm512_and_si512(rest, _mm512_set1_epi64(0xFFFFFFFF));
    const __mmask8 negative = _mm512_test_epi64_mask(rest, _mm512_set1_epi64(std::int64_t(1) << 32));
    const __mmask8 usable = _mm512_cmplt_epu64_mask(digits, _mm512_set1_epi64(std::int64_t(1) << 53)) &
                            _mm512_cmplt_epu64_mask(fraction, _mm512_set1_epi64(16));

    // The first 16 of QuickAxis's own powers of ten.
    const double* const powers = QuickAxis::kTenths;
    const __m512d tenths = _mm512_permutex2var_pd(_mm512_loadu_pd(powers), fraction, _mm512_loadu_pd(powers + 8));
    __m512d value = _mm512_mul_pd(_mm512_cvtepu64_pd(digits), tenths);
    value = _mm512_mask_xor_pd(value, negative, value, _mm512_set1_pd(-0.0));
    const __m512d scale = _mm512_set1_pd(axis.Scale());
    const __m512d q = _mm512_mul_pd(_mm512_sub_pd(value, _mm512_set1_pd(axis.Origin())), scale);
    const __m512d margin = _mm512_add_pd(
        _mm512_mul_pd(_mm512_add_pd(_mm512_abs_pd(_mm512_mul_pd(value, scale)), _mm512_abs_pd(q)),
                      _mm512_set1_pd(0x1p-48)),
        _mm512_set1_pd(0x1p-900));
    const __mmask8 inside = _mm512_cmp_pd_mask(_mm512_abs_pd(q), _mm512_set1_pd(0x1p31), _CMP_LT_OQ);
    const __m512d shift = _mm512_set1_pd(0x1.8p52);
    const __m512d nearest = _mm512_sub_pd(_mm512_add_pd(q, shift), shift);
    const __m512d off = _mm512_abs_pd(_mm512_sub_pd(q, nearest));
    const __m512i whole = _mm512_cvttpd_epi64(nearest);
    __mmask8 decided;
    if (floor) {
        decided = _mm512_cmp_pd_mask(off, margin, _CMP_GT_OQ);
        result = _mm512_mask_sub_epi64(whole, _mm512_cmp_pd_mask(q, nearest, _CMP_LT_OQ), whole,
                                       _mm512_set1_epi64(1));
    } else {
        decided = _mm512_cmp_pd_mask(_mm512_sub_pd(_mm512_set1_pd(0.5), off), margin, _CMP_GT_OQ);
        result = _mm512_and_si512(whole, _mm512_set1_epi64(0xFFFF));
    }
    return usable & inside & decided;
}

// The 32 bytes of `low`, then those of `high`.
KARTIVA_WIDE_DOUBLES inline __m512i Join(__m256i low, __m256i high)
{
    using Quads = long long __attribute__((vector_size(32)));
    return __m512i(__builtin_shufflevector(Quads(low), Quads(high), 0, 1, 2, 3, 4, 5, 6, 7));
}

KARTIVA_WIDE_DOUBLES std::uint64_t MapQuicklyWide(const PointFields* fields, std::size_t n, PointPixel* pixels,
                                                  const QuickAxis& xs, const QuickAxis& ys, bool floor)
{
    static_assert(sizeof(ShortDecimal) == 16 && offsetof(ShortDecimal, fractionDigits) == 8 &&
                      offsetof(ShortDecimal, negative) == 12,
                  "a ShortDecimal's digits, then its fraction digits and sign in the next 8 bytes");
    static_assert(offsetof(PointFields, secondNumber) == offsetof(PointFields, firstNumber) + 16,
                  "a line's two numbers side by side");
    static_assert(sizeof(PointPixel) == 16, "a pixel's column and row side by side");
    std::uint64_t undecided = 0;
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t lanes = std::min<std::size_t>(8, n - i);
        // The two numbers of each line, 32 bytes, then turned into one vector for each of the
        // four parts: first digits, first rest, second digits, second rest.
        __m256i rows[8];
        __mmask8 numbers = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            rows[k] = k < lanes ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&fields[i + k].firstNumber))
                                : _mm256_setzero_si256();
            numbers |= __mmask8((k < lanes && fields[i + k].numbers) << k);
        }
        const __m512i z0 = Join(rows[0], rows[4]);
        const __m512i z1 = Join(rows[1], rows[5]);
        const __m512i z2 = Join(rows[2], rows[6]);
        const __m512i z3 = Join(rows[3], rows[7]);
        const __m512i low = _mm512_setr_epi64(0, 8, 2, 10, 4, 12, 6, 14);
        const __m512i high = _mm512_setr_epi64(1, 9, 3, 11, 5, 13, 7, 15);
        const __m512i a = _mm512_permutex2var_epi64(z0, low, z1), b = _mm512_permutex2var_epi64(z0, high, z1);
        const __m512i c = _mm512_permutex2var_epi64(z2, low, z3), d = _mm512_permutex2var_epi64(z2, high, z3);
        const __m512i even = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
        const __m512i odd = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
        const __m512i firstDigits = _mm512_permutex2var_epi64(a, even, c);
        const __m512i firstRest = _mm512_permutex2var_epi64(b, even, d);
        const __m512i secondDigits = _mm512_permutex2var_epi64(a, odd, c);
        const __m512i secondRest = _mm512_permutex2var_epi64(b, odd, d);

        __m512i x, y;
        const __mmask8 decided = numbers & QuickLanes(firstDigits, firstRest, xs, floor, x) &
                                 QuickLanes(secondDigits, secondRest, ys, floor, y);
        undecided |= std::uint64_t(__mmask8(~decided) & __mmask8((1u << lanes) - 1)) << i;

        const __m512i front = _mm512_permutex2var_epi64(x, _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11), y);
        const __m512i back = _mm512_permutex2var_epi64(x, _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15), y);
        if (lanes == 8) {
            _mm512_storeu_si512(&pixels[i], front);
            _mm512_storeu_si512(&pixels[i + 4], back);
        } else {
            PointPixel some[8];
            _mm512_storeu_si512(&some[0], front);
            _mm512_storeu_si512(&some[4], back);
            std::copy_n(some, lanes, pixels + i);
        }
    }
    return undecided;
}
#endif

} // namespace

std::uint64_t PointMapping::MapQuickly(const PointFields* fields, std::size_t n, PointPixel* pixels) const
{
    const std::uint64_t all = n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
#if defined(__x86_64__)
    if (kHasWideDoubles) {
        return m_mapCoordinates ? MapQuicklyWide(fields, n, pixels, m_quickEast, m_quickSouth, true) & all
                                : MapQuicklyWide(fields, n, pixels, m_quickColumns, m_quickRows, false) & all;
    }
#endif
    static_cast<void>(fields);
    static_cast<void>(pixels);
    return all;
}

void PointMapping::MapAll(const PointFields* fields, std::size_t n, PointPixel* pixels, std::size_t& mapped) const
{
    for (std::size_t start = 0; start < n; start += 64) {
        const std::size_t count = std::min<std::size_t>(64, n - start);
        for (std::uint64_t rest = MapQuickly(fields + start, count, pixels + start); rest != 0; rest &= rest - 1) {
            mapped = start + std::size_t(std::countr_zero(rest));
            pixels[mapped] = Map(fields[mapped]);
        }
    }
    mapped = n;
}

} // namespace kartiva
